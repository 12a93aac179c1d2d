#include "runtime/Ports.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quamo::runtime {

bool IsPrinterPort(const std::string& name) {
  return name == "LPT1" || name == "LPT2";
}

std::string DeviceNameOf(const std::string& port) {
  std::string name = port;
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  return name;
}

namespace {

// The outputs that hold SIGPIPE back now, and the mask and pending state before the
// first of them.
int gHolders = 0;
sigset_t gMaskBefore;
bool gPendingBefore = false;

sigset_t PipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

SigpipeGuard::SigpipeGuard(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;  // the writes report what is wrong
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return;
  struct sigaction now {};
  if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  holding_ = true;
  if (gHolders++ > 0) return;
  const sigset_t pipe = PipeOnly();
  pthread_sigmask(SIG_BLOCK, &pipe, &gMaskBefore);
  sigset_t pending;
  sigpending(&pending);
  gPendingBefore = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
  if (!holding_ || --gHolders > 0) return;
  const sigset_t pipe = PipeOnly();
  sigset_t pending;
  sigpending(&pending);
  if (!gPendingBefore && sigismember(&pending, SIGPIPE) == 1) {
    // Raised by a write that has answered EPIPE: taken in, not delivered.
    timespec zero{};
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &gMaskBefore, nullptr);
}

}  // namespace quamo::runtime
