// Plain text lists (records separated by blank lines) and address files (lines 5 to
// 8 are the mailing address).
#include <algorithm>
#include <array>
#include <string>

#include "lists/ListReader.h"
#include "runtime/Cp437.h"

namespace quamo::lists {

namespace {

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\x1a'; });
}

class TextList : public ListReader {
 public:
  explicit TextList(ByteInput& in) : in_(in) { in_.SkipByteOrderMark(); }

  bool Next(MailingRecord& record) override {
    record = MailingRecord{};
    std::string line;
    do {
      if (!in_.ReadLine(line)) return false;
    } while (IsBlank(line));
    record.number = ++count_;
    record.line = in_.LinesPassed();
    size_t bytes = 0;
    do {
      bytes += line.size();
      if (bytes > kMaxRecordBytes || in_.LineCut())
        throw RecordError{"a record longer than " + std::to_string(kMaxRecordBytes) + " bytes",
                          record.number, record.line};
      record.AddUtf8(AsUtf8(line));
    } while (in_.ReadLine(line) && !IsBlank(line));
    // A name alone is no address; the last line names a country only by guess, so a
    // text record is never taken to be abroad.
    record.hasAddress = record.lines.size() >= 2;
    return true;
  }

 private:
  ByteInput& in_;
  size_t count_ = 0;
};

// The whole file decides its encoding, as the screen reads it: UTF-8 when every line
// is well-formed UTF-8 and one goes beyond ASCII, else code page 437.
class AddressFileList : public ListReader {
 public:
  explicit AddressFileList(ByteInput& in) : in_(in) {}

  bool Next(MailingRecord& record) override {
    record = MailingRecord{};
    if (done_) return false;
    done_ = true;
    std::array<std::string, 8> lines;
    bool beyondAscii = false, wellFormed = true;
    std::string line;
    for (size_t n = 0; in_.ReadLine(line); ++n) {
      if (in_.LineCut() && n < lines.size())
        throw RecordError{"a line longer than " + std::to_string(kMaxRecordBytes) + " bytes", 1,
                          n + 1};
      std::erase(line, '\0');  // as the screen's reading passes over NUL bytes
      if (std::any_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        beyondAscii = true;
        if (!runtime::cp437::IsUtf8(line)) wellFormed = false;
      }
      if (n < lines.size()) lines[n] = line;
    }
    const bool utf8 = beyondAscii && wellFormed;
    if (utf8 && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
    record.number = 1;
    record.line = 5;
    size_t filled = 0;
    // The four lines keep their places in the block, empty ones too.
    for (size_t n = 4; n < 8; ++n) {
      record.lines.push_back(utf8 ? runtime::cp437::FromUtf8(lines[n]) : lines[n]);
      record.utf8.push_back(utf8 ? lines[n] : runtime::cp437::ToUtf8(lines[n]));
      if (!IsBlank(lines[n])) ++filled;
    }
    record.hasAddress = filled >= 2;
    return true;
  }

 private:
  ByteInput& in_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<ListReader> ReadText(ByteInput& in) {
  return std::make_unique<TextList>(in);
}

std::unique_ptr<ListReader> ReadAddressFile(ByteInput& in) {
  return std::make_unique<AddressFileList>(in);
}

}  // namespace quamo::lists
