#pragma once
// One mailing address of an address list, as the lists give it to the print job: its
// lines in the order they go on the envelope (names, company, street lines,
// city/state/ZIP, country), held as the screen holds them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::lists {

// The lines of the mailing block on the envelope.
inline constexpr size_t kMailingLines = 4;

struct MailingRecord {
  size_t number = 0;  // 1-based, in the order of the list
  size_t line = 0;    // the line of the list where the record starts
  // Code-page-437 glyphs, no line ends, no blank lines; may be none or more than four.
  std::vector<std::string> lines;
  // The same lines as the list spelt them, in UTF-8 (a character that code page 437
  // lacks is "?" in `lines` but kept here).
  std::vector<std::string> utf8;
  // Whether the lines hold an address beyond the names: a street or a city line.
  bool hasAddress = false;
  // Whether the record names a country other than the United States, where no ZIP
  // code is to be looked for.
  bool abroad = false;

  // Appends one line given in UTF-8, trimmed of surrounding blanks; an empty one is
  // left out. Control characters are blanks; a glyph that code page 437 keeps in a
  // control byte is "?", so no list can put a printer command into the job.
  void AddUtf8(std::string_view text);
};

// A list that cannot be read further: the reason, and the list's line where it was
// found (0 when none applies).
struct ListError {
  std::string reason;
  size_t line = 0;
  bool ioError = false;  // a read that failed, not the list's content
};

// A record the list itself cannot give (a field without end, a record too long):
// reported like a record that cannot be printed.
struct RecordError {
  std::string reason;
  size_t record = 0;
  size_t line = 0;
};

// The UTF-8 of a piece of text whose encoding the list does not say: well-formed
// UTF-8 stays as it is, any other bytes are code page 437.
std::string AsUtf8(std::string_view bytes);

// The text with the ASCII capitals made small (names of files, columns and formats).
std::string AsciiLower(std::string_view text);

// The text with blanks (space, tab) removed at both ends.
std::string_view Trimmed(std::string_view text);

// Whether `name` is a spelling of the United States as a country line.
bool IsUnitedStates(std::string_view name);

// "City, ST 12345": the parts that are given, a comma only after a city followed by a state.
std::string CityLine(std::string_view city, std::string_view state, std::string_view zip);

// What kind of address a contact's address is, as its list names it.
enum class AddressKind { Untyped, Home, Work, Other };

// How well an address fits the choice of --adr ("home" or "work"): lower is better.
// The kind chosen first, then an address of no kind, then any other; within each a
// preferred one first.
int AddressRank(AddressKind kind, bool preferred, bool wantWork);

// The largest record a list may give, in bytes, so that a field without an end cannot
// take the memory of the whole list.
inline constexpr size_t kMaxRecordBytes = 64 * 1024;

}  // namespace quamo::lists
