#include "runtime/Ports.h"

#include <signal.h>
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

ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, data, size);
  int err = errno;
  if (n < 0 && err == EPIPE && !wasPending) {
    timespec zero{};
    while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

}  // namespace quamo::runtime
