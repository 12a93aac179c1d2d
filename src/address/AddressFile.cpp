#include "address/AddressFile.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "runtime/Cp437.h"
#include "runtime/Step.h"
#include "runtime/Timer.h"

namespace quamo::address {

using runtime::FileSystem;
using runtime::LineEnd;
using runtime::OutputChannel;
using runtime::Step;

namespace {
constexpr const char* kModule = "ADDRESS";

// Writes `pieces` as a new file that replaces `fileName` once complete; each piece one
// step.
void WriteFile(FileSystem& files, const std::string& fileName,
               const std::vector<std::string>& pieces, const char* place) {
  std::unique_ptr<OutputChannel> out = Step(
      kModule, place, [&] { return files.OpenOutput(fileName, runtime::OutputMode::SafeReplace); });
  for (const std::string& piece : pieces) Step(kModule, place, [&] { out->Write(piece); });
  Step(kModule, place, [&] { out->Close(); });
}

// Keeps `pieces`, the file on disk that someone else saved since it was read, as
// fileName + "~", or where that cannot be written (a directory, a link or a file of
// another user in a shared directory) under the first free fileName + "~1", "~2", ...
// Each try outside the error handler, as a failed one only moves on to the next name.
// The error of the first try when none could be written.
std::optional<runtime::ProgramError> KeepBackup(FileSystem& files, const std::string& fileName,
                                                const std::vector<std::string>& pieces) {
  constexpr int kNumbered = 99;
  std::optional<runtime::ProgramError> first;
  for (int n = 0; n <= kNumbered; ++n) {
    try {
      runtime::ServiceTimer();
      std::unique_ptr<OutputChannel> out =
          n == 0
              ? files.OpenOutput(fileName + "~", runtime::OutputMode::SafeReplace)
              : files.OpenOutput(fileName + "~" + std::to_string(n), runtime::OutputMode::NewName);
      for (const std::string& piece : pieces) out->Write(piece);
      out->Close();
      return std::nullopt;
    } catch (const runtime::ProgramError& e) {
      if (!first) first = e;
      // A full disk or a missing directory is met by every name alike.
      if (e.code() == runtime::code::kDiskFull || e.code() == runtime::code::kPathNotFound) break;
    }
  }
  return first;
}

// The line end a save gives the eight lines: LF for a file whose every line ends so,
// CR LF for every other one.
LineEnd LineEndOf(const runtime::TextFile& file) {
  bool anyEnd = false;
  for (const runtime::TextLine& line : file.lines) {
    if (line.end == LineEnd::None) continue;
    if (line.end != LineEnd::Lf) return LineEnd::CrLf;
    anyEnd = true;
  }
  return anyEnd ? LineEnd::Lf : LineEnd::CrLf;
}

// The file's bytes of `line` as it was read, its line end included.
std::string PieceOf(const runtime::TextLine& line, runtime::TextEncoding encoding) {
  return runtime::FileBytes(line, encoding) + std::string(runtime::LineEndBytes(line.end));
}

// The file's bytes of a whole text file as read, one piece a line.
std::vector<std::string> PiecesOf(const runtime::TextFile& file) {
  std::vector<std::string> pieces;
  for (const runtime::TextLine& line : file.lines) pieces.push_back(PieceOf(line, file.encoding));
  if (file.byteOrderMark && !pieces.empty()) pieces.front().insert(0, runtime::kByteOrderMark);
  return pieces;
}

bool BeyondAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
}

// The encoding a save writes `file` in: an ASCII file takes UTF-8 under a UTF-8 locale
// once a character beyond ASCII is in it, as every other tool there would read it.
runtime::TextEncoding SaveEncodingOf(const AddressFile& file) {
  if (file.encoding != runtime::TextEncoding::Cp437 || !file.asciiOnly) return file.encoding;
  bool typed = std::any_of(file.lines.begin(), file.lines.end(),
                           [](const std::string& line) { return BeyondAscii(line); });
  return typed && runtime::LocaleIsUtf8() ? runtime::TextEncoding::Utf8 : file.encoding;
}

}  // namespace

AddressFile NewAddressFile(AddressLines lines) {
  AddressFile file;
  file.lines = std::move(lines);
  return file;
}

AddressLines TextOfLines(const AddressFile& file) {
  AddressLines text;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const std::string& original = file.originals[i];
    text[i] = original.empty() ? runtime::cp437::ToUtf8(file.lines[i])
                               : runtime::EditedUtf8(file.lines[i], original);
  }
  return text;
}

AddressFile LoadAddressFile(FileSystem& files, const std::string& fileName) {
  runtime::TextFile text = runtime::ReadTextFile(
      files, fileName, {kModule, "LoadAddressFile", "LoadAddressFile", "LoadAddressFile"});
  AddressFile file;
  file.encoding = text.encoding;
  file.asciiOnly =
      std::none_of(text.lines.begin(), text.lines.end(),
                   [](const runtime::TextLine& line) { return BeyondAscii(line.text); });
  file.byteOrderMark = text.byteOrderMark;
  file.lineEnd = LineEndOf(text);
  file.readDigest = text.digest;
  const size_t shown = std::min(text.lines.size(), file.lines.size());
  for (size_t i = 0; i < shown; ++i) {
    file.lines[i] = std::move(text.lines[i].text);
    file.originals[i] = std::move(text.lines[i].original);
  }
  if (text.lines.size() > shown)
    file.rest.assign(std::make_move_iterator(text.lines.begin() + static_cast<long>(shown)),
                     std::make_move_iterator(text.lines.end()));
  return file;
}

void SaveAddressFile(FileSystem& files, const std::string& fileName, const AddressFile& file) {
  const char* place = "SaveAddressFile";
  // Another save of the file waits from the check until the replace, so one of two
  // saves at once always finds the other's file and keeps it.
  std::unique_ptr<runtime::FileLock> lock = files.LockForSave(fileName);
  std::optional<runtime::ProgramError> noBackup;
  if (file.readDigest) {
    std::optional<runtime::TextFile> now =
        runtime::ReadTextFileIfAny(files, fileName, {kModule, place, place, place});
    if (now && now->digest != *file.readDigest)
      noBackup = KeepBackup(files, files.NameAsFound(fileName), PiecesOf(*now));
  }
  const runtime::TextEncoding encoding = SaveEncodingOf(file);
  std::vector<std::string> pieces;
  const std::string_view end = runtime::LineEndBytes(file.lineEnd);
  for (size_t i = 0; i < file.lines.size(); ++i) {
    const std::string& original = file.originals[i];
    // A line that holds characters code page 437 lacks keeps them wherever the edit,
    // if any, left its glyphs as they were read.
    pieces.push_back((original.empty() ? runtime::FileBytes(file.lines[i], encoding)
                                       : runtime::EditedUtf8(file.lines[i], original)) +
                     std::string(end));
  }
  if (file.byteOrderMark) pieces.front().insert(0, runtime::kByteOrderMark);
  for (const runtime::TextLine& line : file.rest) pieces.push_back(PieceOf(line, file.encoding));
  // The user's edit is saved whether or not the other version could be kept.
  WriteFile(files, fileName, pieces, place);
  if (noBackup)
    throw runtime::FatalError{noBackup->code(),   kModule,          place,
                              noBackup->device(), noBackup->path(), noBackup->detail()};
}

void CreateDefaultAddressFile(FileSystem& files, const std::string& fileName) {
  std::vector<std::string> pieces(8, "\r\n");
  pieces[4] = "Pellimore\r\n";
  WriteFile(files, fileName, pieces, "CreateDefaultAddressFile");
}

}  // namespace quamo::address
