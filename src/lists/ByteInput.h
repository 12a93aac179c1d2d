#pragma once
// The bytes of a list, read in pieces as the readers ask for them, so that a list of
// any length takes the same memory: from a file descriptor (a file, a pipe, standard
// input) or from memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace quamo::lists {

class ByteInput {
 public:
  // Reads `fd` (not closed here). A failed read throws ListError. With `copyTo`, every
  // byte read is written there too (a spool to read the same bytes again).
  explicit ByteInput(int fd, int copyTo = -1);
  // Reads `bytes`, which must outlive the input.
  explicit ByteInput(std::string_view bytes);
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // The next byte (0..255), or -1 at the end.
  int Get() {
    if (next_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(*next_++);
  }
  int Peek() {
    if (next_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(*next_);
  }
  // The next line without its end (CR LF, LF or a lone CR), or false at the end. Of a
  // line longer than kMaxRecordBytes only that many bytes are kept, and LineCut() is
  // true until the next line.
  bool ReadLine(std::string& line);
  bool LineCut() const { return cut_; }
  // The number of line ends passed so far: the line now being read is this + 1.
  size_t LinesPassed() const { return lines_; }
  // Counts a line end the caller read byte by byte.
  void CountLine() { ++lines_; }
  // Drops a UTF-8 byte order mark at the start; true when there was one.
  bool SkipByteOrderMark();
  // The bytes read in but not yet taken: at the start, the first piece of the input.
  std::string_view Head() {
    Peek();
    return {next_, static_cast<size_t>(end_ - next_)};
  }

 private:
  bool Fill();

  int fd_ = -1;
  int copyTo_ = -1;
  std::string buffer_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  size_t lines_ = 0;
  bool cut_ = false;
};

}  // namespace quamo::lists
