/*
 * Records end and resize signals as flags and writes a byte into a pipe, so that code waiting on
 * the read end wakes and deals with them outside the handler. The end flag stays set until a fresh
 * Install() clears it, while the resize flag is cleared as it is taken. Separately, Arm() lays
 * down bytes and terminal modes that EmergencyRestore() uses at most once per arming, on a crash,
 * a second end request or process exit.
 */
#include "screen/TerminalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/Errors.h"

namespace quamo::screen::terminal_signals {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kAllSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGSEGV,
                               SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = sizeof(kAllSignals) / sizeof(kAllSignals[0]);

volatile sig_atomic_t gTermination = 0;
volatile sig_atomic_t gResize = 0;
int gPipe[2] = {-1, -1};
bool gInstalled = false;
struct sigaction gPrevious[kSignalCount];

// The emergency restore, laid down beforehand so that a handler only copies bytes.
constexpr size_t kMaxRestoreBytes = 512;
char gRestoreBytes[kMaxRestoreBytes];
size_t gRestoreLength = 0;
int gRestoreFd = -1;
termios gRestoreModes;
std::atomic<bool> gArmed{false};

void Wake() {
  // The interrupted code may be about to read errno, so the write must not disturb it.
  int saved = errno;
  if (gPipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(gPipe[1], &b, 1);  // full pipe: already awake
    (void)ignored;
  }
  errno = saved;
}

void OnEnd(int sig) {
  if (gTermination != 0) {
    // Asked again while the first request is still on its way: end now.
    EmergencyRestore();
    ::_exit(runtime::exit_status::kSignalBase + gTermination);
  }
  gTermination = sig;
  Wake();
}

void OnResize(int) {
  gResize = 1;
  Wake();
}

void OnCrash(int sig) {
  EmergencyRestore();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // delivered with the default action as the handler returns
}

void AtExit() {
  EmergencyRestore();
}

// Non-blocking ends keep a full pipe from hanging Wake() inside a handler and let Drain() stop
// once the pipe is empty.
void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void Install() {
  if (gInstalled) return;
  // The pipe outlives Uninstall(), so a later Install() reuses it and WakeFd() keeps its number.
  if (gPipe[0] < 0) {
    if (::pipe(gPipe) == 0) {
      SetNonBlocking(gPipe[0]);
      SetNonBlocking(gPipe[1]);
    } else {
      // With -1 in both ends Wake() and Drain() skip the pipe; the flags still work, but nothing
      // wakes a waiter.
      gPipe[0] = gPipe[1] = -1;
    }
    static bool atExitSet = false;
    if (!atExitSet) atExitSet = std::atexit(AtExit) == 0;
  }
  gTermination = 0;
  gResize = 0;
  for (size_t i = 0; i < kSignalCount; ++i) {
    int sig = kAllSignals[i];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    if (std::find(std::begin(kCrashSignals), std::end(kCrashSignals), sig) !=
        std::end(kCrashSignals)) {
      sa.sa_handler = OnCrash;
    } else if (sig == SIGWINCH) {
      sa.sa_handler = OnResize;
      sa.sa_flags = SA_RESTART;
    } else {
      sa.sa_handler = OnEnd;
      sa.sa_flags = SA_RESTART;
      // Holds back the other end signals while OnEnd runs, so its test and setting of gTermination
      // cannot be split by a second request.
      for (int other : kEndSignals) sigaddset(&sa.sa_mask, other);
    }
    ::sigaction(sig, &sa, &gPrevious[i]);
  }
  gInstalled = true;
}

void Uninstall() {
  if (!gInstalled) return;
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kAllSignals[i], &gPrevious[i], nullptr);
  gInstalled = false;
}

int WakeFd() {
  return gPipe[0];
}

void Drain() {
  char buf[64];
  while (gPipe[0] >= 0 && ::read(gPipe[0], buf, sizeof buf) > 0) {
  }
}

int TerminationSignal() {
  return gTermination;
}

void ThrowIfEndRequested() {
  // Draining comes before the flag is read: a signal landing after the read leaves its byte in the
  // pipe, so the next wait still wakes.
  Drain();
  if (int sig = gTermination) throw runtime::ProgramEnd{runtime::exit_status::kSignalBase + sig};
}

bool TakeResize() {
  if (!gResize) return false;
  gResize = 0;
  return true;
}

void Arm(int fd, const std::string& bytes, const termios& modes) {
  // Disarmed while the fields change, so a signal arriving midway finds nothing to restore rather
  // than half-written data.
  gArmed = false;
  gRestoreLength = std::min(bytes.size(), kMaxRestoreBytes);
  std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
  gRestoreFd = fd;
  gRestoreModes = modes;
  gArmed = true;
}

void Disarm() {
  gArmed = false;
}

void EmergencyRestore() {
  // The exchange lets one caller through, so a crash during the restore, or the exit handler after
  // it, does not repeat it.
  if (!gArmed.exchange(false)) return;
  size_t done = 0;
  while (done < gRestoreLength) {
    ssize_t n = ::write(gRestoreFd, gRestoreBytes + done, gRestoreLength - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::tcsetattr(gRestoreFd, TCSANOW, &gRestoreModes);
}

}  // namespace quamo::screen::terminal_signals
