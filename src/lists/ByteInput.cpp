/*
 * Hands out bytes from the window between next_ and end_, which Fill replaces as a whole once it
 * is used up. A view from Head therefore lasts only until the next refill. Input from memory keeps
 * fd_ at -1, so its one window is the whole input.
 */
#include "lists/ByteInput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lists/MailingRecord.h"

namespace quamo::lists {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

ByteInput::ByteInput(int fd, int copyTo) : fd_(fd), copyTo_(copyTo), buffer_(kChunk, '\0') {
  next_ = end_ = buffer_.data();
}

ByteInput::ByteInput(std::string_view bytes)
    : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

bool ByteInput::Fill() {
  if (fd_ < 0) return false;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      next_ = buffer_.data();
      end_ = next_ + n;
      // A short write continues where it stopped: after 100 of 300 bytes the next turn writes 200.
      for (const char* at = next_; copyTo_ >= 0 && at < end_;) {
        ssize_t w = ::write(copyTo_, at, static_cast<size_t>(end_ - at));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw ListError{std::string("cannot keep a copy: ") + std::strerror(errno), 0, true};
        at += w;
      }
      return true;
    }
    if (n == 0) {
      // Later calls then report the end without reading the descriptor again.
      fd_ = -1;
      return false;
    }
    if (errno == EINTR) continue;
    throw ListError{std::strerror(errno), lines_ + 1, true};
  }
}

bool ByteInput::ReadLine(std::string& line) {
  line.clear();
  cut_ = false;
  if (Peek() < 0) return false;
  for (;;) {
    // Whole runs of the buffer at a time: most lines lie in one piece.
    const char* stop = next_;
    while (stop != end_ && *stop != '\n' && *stop != '\r') ++stop;
    // At the limit this is 0: the rest of the line is passed over, not kept.
    const size_t room = kMaxRecordBytes - std::min(line.size(), kMaxRecordBytes);
    const size_t take = std::min(room, static_cast<size_t>(stop - next_));
    if (take < static_cast<size_t>(stop - next_)) cut_ = true;
    line.append(next_, take);
    next_ = stop;
    if (next_ != end_) break;
    if (!Fill()) return true;  // a last line without a line end
  }
  const int c = Get();
  // Peek may refill here, so a CR LF split between two pieces still counts as one line end.
  if (c == '\r' && Peek() == '\n') Get();
  ++lines_;
  return true;
}

bool ByteInput::SkipByteOrderMark() {
  // Only at the very start, where the buffer holds the first bytes.
  if (Peek() != 0xEF) return false;
  if (end_ - next_ < 3 || std::memcmp(next_, "\xEF\xBB\xBF", 3) != 0) return false;
  next_ += 3;
  return true;
}

}  // namespace quamo::lists
