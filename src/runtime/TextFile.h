#pragma once
// Text files as the program holds them: every line as code-page-437 bytes, the
// program's text everywhere, from a file that keeps its characters either as those
// bytes or, as Linux editors write them, in UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Channels.h"

namespace quamo::runtime {

enum class TextEncoding {
  Cp437,  // every byte is its code-page-437 character
  Utf8,   // well-formed UTF-8 with at least one character beyond ASCII
};

struct TextLine {
  std::string text;  // code-page-437 bytes: as shown and printed
  LineEnd end = LineEnd::None;
  // In a UTF-8 file, the line as the file holds it where `text` lacks one of its
  // characters (shown as "?"); empty otherwise.
  std::string original;
};

struct TextFile {
  TextEncoding encoding = TextEncoding::Cp437;
  bool byteOrderMark = false;  // a UTF-8 file that starts with U+FEFF, no part of line 1
  std::vector<TextLine> lines;
  // Of the bytes read, NUL bytes aside: tells a file changed since from the one read.
  uint64_t digest = 0;
};

// Where the steps of a read are reported.
struct ReadPlaces {
  const char* module;
  const char* open;
  const char* read;
  const char* close;
};

// Reads every line of the file `name` of `files`, each operation one restartable step.
TextFile ReadTextFile(FileSystem& files, const std::string& name, const ReadPlaces& places);
// The same, but a file that does not exist is no error (and so never handled as
// one): the result is then empty.
std::optional<TextFile> ReadTextFileIfAny(FileSystem& files, const std::string& name,
                                          const ReadPlaces& places);
// The same without steps, for a reader that can do without the file: any failure
// gives nothing and is never handed to the error handler.
std::optional<TextFile> ReadTextFileQuietly(FileSystem& files, const std::string& name);

// The bytes a file of `encoding` keeps for the text `text` of a line (no line end).
std::string FileBytes(std::string_view text, TextEncoding encoding);
// The bytes a file keeps for `line` as it was read: the kept original where there is
// one, else its text in the file's encoding.
std::string FileBytes(const TextLine& line, TextEncoding encoding);
// The UTF-8 bytes of `text`, the code-page-437 form of `original` (UTF-8) after an
// edit: the characters before and after the edited part are those of `original`, so a
// character shown as "?" there is kept; only the edited part is written from its glyphs.
std::string EditedUtf8(std::string_view text, std::string_view original);
// CR, LF, CR LF or nothing.
std::string_view LineEndBytes(LineEnd end);

// True when the user's locale (LC_CTYPE) has UTF-8 as its character set: a file with
// nothing beyond ASCII in it is then saved in UTF-8 once such a character is typed.
bool LocaleIsUtf8();

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace quamo::runtime
