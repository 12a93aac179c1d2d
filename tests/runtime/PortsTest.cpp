// The SIGPIPE guard of an output: settled once when the output is opened, and only
// where a write can raise the signal and the signal is not ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "runtime/Ports.h"
#include "support/Seams.h"

namespace quamo::runtime {
namespace {

// Runs `body` in a child process (signal dispositions and masks stay its own); the
// child's exit status, or -1 when a signal ended it.
int InChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(20);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PipeBlocked() {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

TEST(SigpipeGuard, HoldsOnlyWhereAWriteCanRaiseTheSignal) {
  test::TempDir dir;
  dir.Write("file", "");
  struct Case {
    const char* what;
    std::function<int()> open;  // a descriptor of the output
    bool ignored;               // SIGPIPE ignored, as in the full-screen run
    bool holds;
  } cases[] = {
      {"regular file", [&] { return ::open((dir / "file").c_str(), O_WRONLY); }, false, false},
      {"device", [] { return ::open("/dev/null", O_WRONLY); }, false, false},
      {"pipe",
       [] {
         int p[2];
         return ::pipe(p) == 0 ? p[1] : -1;
       },
       false, true},
      {"socket",
       [] {
         int s[2];
         return ::socketpair(AF_UNIX, SOCK_STREAM, 0, s) == 0 ? s[0] : -1;
       },
       false, true},
      {"pipe, SIGPIPE ignored",
       [] {
         int p[2];
         return ::pipe(p) == 0 ? p[1] : -1;
       },
       true, false},
  };
  for (const Case& c : cases) {
    int result = InChild([&] {
      if (c.ignored) ::signal(SIGPIPE, SIG_IGN);
      int fd = c.open();
      if (fd < 0) return 100;
      bool holds, blocked;
      {
        SigpipeGuard guard(fd);
        holds = guard.holding();
        blocked = PipeBlocked();
      }
      if (holds != c.holds) return 1;
      if (blocked != c.holds) return 2;
      if (PipeBlocked()) return 3;  // the mask as it was
      return 0;
    });
    EXPECT_EQ(result, 0) << c.what;
  }
}

// Two outputs at once: the signal stays held back until the last one is gone, and the
// one a write raised is taken in, not delivered.
TEST(SigpipeGuard, HeldWhileAnyOutputIsOpenAndTheSignalTakenIn) {
  int result = InChild([] {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) return 100;
    auto first = std::make_unique<SigpipeGuard>(a[1]);
    auto second = std::make_unique<SigpipeGuard>(b[1]);
    ::close(a[0]);
    if (::write(a[1], "x", 1) != -1 || errno != EPIPE) return 1;
    first.reset();
    if (!PipeBlocked()) return 2;  // the second output still holds it
    second.reset();
    if (PipeBlocked()) return 3;
    return 0;  // a SIGPIPE delivered here would have ended the child
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace quamo::runtime
