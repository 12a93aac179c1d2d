/*
 * Hands out one decoded key per call, sleeping in poll between events. Each turn of the loop takes
 * in signals, then asks the decoder for a key, and only then waits for input, a signal, the
 * caller's deadline or the Esc delay. Bytes go to the decoder through ReadInput, which also stamps
 * the time from which the Esc delay runs.
 */
#include "terminal/TerminalKeyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/Errors.h"
#include "terminal/TerminalSignals.h"

namespace quamo::terminal {

using namespace screen;

namespace {
constexpr int kGoneStatus = runtime::exit_status::kFatal;
}

TerminalKeyboard::TerminalKeyboard(int inputFd, std::function<bool()> serviceSignals,
                                   KeyDecoder decoder)
    : fd_(inputFd), serviceSignals_(std::move(serviceSignals)), decoder_(std::move(decoder)) {}

bool TerminalKeyboard::ReadInput() {
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)));
      lastInput_ = std::chrono::steady_clock::now();
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing to read after all is no failure: the caller goes back to waiting.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of input, or EIO after a hang-up
  }
}

std::string TerminalKeyboard::Read(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool forever = timeoutMs < 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::string key;
  for (;;) {
    bool seen = serviceSignals_();
    if (closed_) throw runtime::ProgramEnd{kGoneStatus};
    if (decoder_.Next(key)) {
      if (seen) return key;
      continue;
    }

    Clock::time_point now = Clock::now();
    int wait = -1;
    // Rounded up, so that 0.4 ms left waits 1 ms instead of timing out early.
    if (!forever)
      wait = static_cast<int>(std::max<int64_t>(
          0, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
    bool escWait = false;
    if (decoder_.Pending()) {
      auto escDue = lastInput_ + std::chrono::milliseconds(KeyDecoder::kEscDelayMs);
      int untilEsc = static_cast<int>(
          std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(escDue - now).count()));
      // On a tie the Esc delay wins: with 10 ms left of both, the pending bytes expire first and a
      // key they yield is returned instead of a timeout.
      if (wait < 0 || untilEsc <= wait) {
        wait = untilEsc;
        escWait = true;
      }
    }

    pollfd fds[2] = {{fd_, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    int n;
    {
      signals::Waiting waiting;  // a request to end is answered here
      n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, wait);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      throw runtime::ProgramEnd{kGoneStatus};
    }
    if (n == 0) {
      if (escWait) {
        decoder_.Expire();
        continue;
      }
      // An empty string tells the caller that the time ran out.
      return {};
    }
    // Tested before the hang-up flags, since poll can report both while bytes are still unread.
    if (fds[0].revents & POLLIN) {
      if (!ReadInput()) {
        serviceSignals_();  // a hang-up brings its signal along
        throw runtime::ProgramEnd{kGoneStatus};
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      serviceSignals_();
      throw runtime::ProgramEnd{kGoneStatus};
    }
  }
}

}  // namespace quamo::terminal
