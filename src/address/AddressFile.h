#pragma once
// The address file: eight lines, lines 1-4 the return address and lines 5-8 the
// mailing address, with any lines after them kept as they are. A file in UTF-8 is
// held as its code-page-437 glyphs and saved in UTF-8 again; a file in code page 437
// stays so. A file with nothing beyond ASCII (a new one too) is saved in UTF-8 under a
// UTF-8 locale once a character beyond ASCII is typed into it, else in code page 437.
// A file whose lines all end in LF is saved with LF, every other one with CR LF.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Channels.h"
#include "runtime/TextFile.h"

namespace quamo::address {

// Line n of the file is element n - 1.
using AddressLines = std::array<std::string, 8>;

// The address file as a load found it: the eight lines as the program holds them,
// which the editor changes, and what a save needs to write back what it did not show.
// A record made without a load saves as a new file: code page 437, CR LF, no more lines.
struct AddressFile {
  AddressLines lines;  // code-page-437 text
  runtime::TextEncoding encoding = runtime::TextEncoding::Cp437;
  bool asciiOnly = true;  // the file as read had no byte above 127
  bool byteOrderMark = false;
  runtime::LineEnd lineEnd = runtime::LineEnd::CrLf;  // after each of the eight lines
  // The lines of a UTF-8 file that lack a character in code page 437, as the file
  // holds them; written back while their glyphs stay as read.
  std::array<std::string, 8> originals;
  std::vector<runtime::TextLine> rest;  // the lines after the eighth, as read
  // Of the file as read, to tell whether someone else changed it since.
  std::optional<uint64_t> readDigest;
};

// A record of `lines` that no load made: saved as a new file.
AddressFile NewAddressFile(AddressLines lines);

// The eight lines as Unicode text (UTF-8), as a save writes them into a UTF-8 file:
// the characters code page 437 lacks as the file holds them, wherever an edit left
// their glyphs as they were read.
AddressLines TextOfLines(const AddressFile& file);

// Each reads and writes the file in `files`.
// Reads the whole file; lines 1-8 that the file does not have are empty.
AddressFile LoadAddressFile(runtime::FileSystem& files, const std::string& fileName);
// Writes the eight lines, then the lines after them as they were read. When the file
// on disk is no longer the one `file` was read from, that version is first kept
// beside it under the file's own name (as found on disk) and "~", or where that cannot
// be written under the first free name "~1", "~2", ...; when none can, the edit is
// still saved and then the fatal report follows. The check and the replace hold the
// file system's save lock. The old file stays whole until the new one is complete.
void SaveAddressFile(runtime::FileSystem& files, const std::string& fileName,
                     const AddressFile& file);
// Writes the default content: 4 empty lines, "Pellimore", 3 empty lines, CR LF each.
void CreateDefaultAddressFile(runtime::FileSystem& files, const std::string& fileName);

}  // namespace quamo::address
