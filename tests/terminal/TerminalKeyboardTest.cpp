/*
 * Checks how TerminalKeyboard cuts a byte stream into keys, how long Read waits and how it ends
 * the program. The fixture holds both ends of a pipe: tests write raw bytes to one, and the
 * keyboard reads the other. Its callback reports whether the screen can be seen and throws once an
 * end is requested, which EndStatus turns into a status.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "runtime/Errors.h"
#include "terminal/TerminalKeyboard.h"
#include "terminal/TerminalSignals.h"

namespace quamo::terminal {

using namespace screen;
namespace {

using namespace std::chrono_literals;

// The keyboard on a pipe in place of the terminal.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  TerminalKeyboardTest() {
    EXPECT_EQ(::pipe(fds_), 0);
    keyboard_ = std::make_unique<TerminalKeyboard>(
        fds_[0],
        [this] {
          signals::ThrowIfEndRequested();
          return seen_;
        },
        KeyDecoder(KeyDecoder::TerminfoKeys("xterm-256color")));
  }
  ~TerminalKeyboardTest() override {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  void Send(std::string_view bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    ::close(fds_[1]);
    // Marks the write end as closed, so the destructor does not close the same descriptor number
    // twice.
    fds_[1] = -1;
  }
  int EndStatus(int timeoutMs) {
    try {
      keyboard_->Read(timeoutMs);
    } catch (const runtime::ProgramEnd& end) {
      return end.status;
    }
    // Read returned normally; -1 cannot be confused with the expected statuses 1 and 143 (128 +
    // 15).
    return -1;
  }

  int fds_[2] = {-1, -1};
  bool seen_ = true;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

TEST_F(TerminalKeyboardTest, KeysOneAtATime) {
  Send("a\x1bOA\x1b[1;5D\r");
  EXPECT_EQ(keyboard_->Read(1000), "a");
  EXPECT_EQ(keyboard_->Read(1000), ExtendedKey(scan::kUp));
  EXPECT_EQ(keyboard_->Read(0), ExtendedKey(scan::kCtrlLeft));
  EXPECT_EQ(keyboard_->Read(-1), "\r");
  EXPECT_EQ(keyboard_->Read(0), "");
  EXPECT_EQ(keyboard_->Read(30), "");
}

TEST_F(TerminalKeyboardTest, LoneEscAfterTheDelay) {
  Send("\x1b");
  // No byte follows, so Read must settle on a plain Esc by itself, even with no time limit.
  EXPECT_EQ(keyboard_->Read(-1), "\x1b");
  Send("\x1b[B");
  EXPECT_EQ(keyboard_->Read(-1), ExtendedKey(scan::kDown));
}

TEST_F(TerminalKeyboardTest, KeysTypedWhileTheScreenCannotBeSeenAreDropped) {
  seen_ = false;
  Send("9\x1b[A");
  EXPECT_EQ(keyboard_->Read(50), "");
  seen_ = true;
  Send("x");
  EXPECT_EQ(keyboard_->Read(-1), "x");
}

TEST_F(TerminalKeyboardTest, EndOfInputEndsTheProgram) {
  Send("x");
  CloseInput();
  // A byte sent before the close is still delivered; only the next Read ends with 1.
  EXPECT_EQ(keyboard_->Read(-1), "x");
  EXPECT_EQ(EndStatus(-1), 1);
}

TEST_F(TerminalKeyboardTest, RequestToEndWakesAWaitingRead) {
  signals::Install();
  std::thread sender([] {
    std::this_thread::sleep_for(20ms);
    ::kill(::getpid(), SIGTERM);
  });
  int status = EndStatus(-1);
  // Joined before Uninstall, so SIGTERM is sent while the handlers are installed.
  sender.join();
  signals::Uninstall();
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(EndStatus(0), 128 + SIGTERM);  // and again, until the program has ended
  signals::Install();                      // a new session starts afresh
  signals::Uninstall();
  EXPECT_EQ(keyboard_->Read(0), "");
}

}  // namespace
}  // namespace quamo::terminal
