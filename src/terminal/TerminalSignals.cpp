#include "terminal/TerminalSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"

namespace quamo::terminal::signals {

namespace {

// Every signal whose default action ends the process, except the crashes below; the
// real-time signals SIGRTMIN..SIGRTMAX too (not constants, so added at Install).
constexpr int kEndSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                               SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// SIGTRAP is what GLib raises when it cannot allocate.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};
constexpr size_t kMaxSignals = 96;

enum class Kind { End, Crash, Other };

volatile sig_atomic_t gTermination = 0;
volatile sig_atomic_t gResize = 0;
volatile sig_atomic_t gResume = 0;
volatile sig_atomic_t gWaiting = 0;
int gPipe[2] = {-1, -1};
bool gInstalled = false;
size_t gSignalCount = 0;
int gSignals[kMaxSignals];
Kind gKinds[kMaxSignals];
struct sigaction gPrevious[kMaxSignals];

// The emergency restore, laid down beforehand so that a handler only copies bytes.
constexpr size_t kMaxRestoreBytes = 512;
char gRestoreBytes[kMaxRestoreBytes];
size_t gRestoreLength = 0;
int gRestoreFd = -1;
termios gUserModes;
termios gProgramModes;
std::atomic<bool> gArmed{false};

void Wake() {
  int saved = errno;
  if (gPipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(gPipe[1], &b, 1);  // full pipe: already awake
    (void)ignored;
  }
  errno = saved;
}

void SetModes(const termios& modes) {
  while (::tcsetattr(gRestoreFd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// Writes the bytes that leave full-screen mode and sets the user's modes, staying armed.
void GiveTerminalBack() {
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
  SetModes(gUserModes);
}

// Ends the process by `sig` with its default action, so that the caller sees a death by
// that signal (a shell's loop stops at a Ctrl+C); 128 + sig should the signal not end it.
[[noreturn]] void DieBySignal(int sig) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // delivered here
  ::_exit(runtime::exit_status::kSignalBase + sig);
}

void OnEnd(int sig) {
  if (gTermination != 0 || !gWaiting) {
    // Busy (or asked again while the first request is on its way): end now.
    runtime::RemoveUnfinishedFiles();
    EmergencyRestore();
    DieBySignal(gTermination != 0 ? gTermination : sig);
  }
  gTermination = sig;
  Wake();
}

void OnResize(int) {
  gResize = 1;
  Wake();
}

void OnSuspend(int) {
  int saved = errno;
  if (gArmed) GiveTerminalBack();
  // Stop as the default action would, then carry on here once continued.
  struct sigaction dfl, ours;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::kill(::getpid(), SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  // Continued, or never stopped (an orphaned process group ignores the stop): full-screen
  // mode comes back either way.
  if (gArmed) SetModes(gProgramModes);
  gResume = 1;
  Wake();
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  if (gArmed) SetModes(gProgramModes);  // no echo of keys typed before the next redraw
  gResume = 1;
  Wake();
  errno = saved;
}

void OnCrash(int sig) {
  runtime::RemoveUnfinishedFiles();
  EmergencyRestore();
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // delivered with the default action as the handler returns
}

void AtExit() {
  runtime::RemoveUnfinishedFiles();
  EmergencyRestore();
}

void AddEndSignals(sigset_t& set) {
  for (size_t i = 0; i < gSignalCount; ++i)
    if (gKinds[i] == Kind::End) sigaddset(&set, gSignals[i]);
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

void Install() {
  if (gInstalled) return;
  if (gPipe[0] < 0) {
    if (::pipe(gPipe) == 0) {
      SetNonBlocking(gPipe[0]);
      SetNonBlocking(gPipe[1]);
    } else {
      gPipe[0] = gPipe[1] = -1;
    }
    static bool atExitSet = false;
    if (!atExitSet) atExitSet = std::atexit(AtExit) == 0;
  }
  gTermination = 0;
  gResize = 0;
  gResume = 0;
  gSignalCount = 0;
  auto add = [](int sig, Kind kind) {
    if (gSignalCount < kMaxSignals) {
      gSignals[gSignalCount] = sig;
      gKinds[gSignalCount++] = kind;
    }
  };
  for (int sig : kEndSignals) add(sig, Kind::End);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) add(sig, Kind::End);
  for (int sig : kCrashSignals) add(sig, Kind::Crash);
  for (int sig : kOtherSignals) add(sig, Kind::Other);
  for (size_t i = 0; i < gSignalCount; ++i) {
    int sig = gSignals[i];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    if (gKinds[i] == Kind::End) {
      sa.sa_handler = OnEnd;
      AddEndSignals(sa.sa_mask);
      sigaddset(&sa.sa_mask, SIGTSTP);
    } else if (gKinds[i] == Kind::Crash) {
      sa.sa_handler = OnCrash;
    } else if (sig == SIGWINCH) {
      sa.sa_handler = OnResize;
      sa.sa_flags = SA_RESTART;
    } else if (sig == SIGTSTP) {
      sa.sa_handler = OnSuspend;
      sa.sa_flags = SA_RESTART;
      AddEndSignals(sa.sa_mask);
    } else if (sig == SIGCONT) {
      sa.sa_handler = OnContinue;
      sa.sa_flags = SA_RESTART;
    } else {
      sa.sa_handler = SIG_IGN;  // SIGPIPE
    }
    ::sigaction(sig, &sa, &gPrevious[i]);
  }
  gInstalled = true;
}

void Uninstall() {
  if (!gInstalled) return;
  for (size_t i = 0; i < gSignalCount; ++i) ::sigaction(gSignals[i], &gPrevious[i], nullptr);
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

int EndRequest() {
  return gTermination;
}

void EndByRequest() {
  if (int sig = gTermination) {
    EmergencyRestore();
    DieBySignal(sig);
  }
}

void ThrowIfEndRequested() {
  Drain();
  if (int sig = gTermination) throw runtime::ProgramEnd{runtime::exit_status::kSignalBase + sig};
}

bool TakeResize() {
  if (!gResize) return false;
  gResize = 0;
  return true;
}

bool TakeResume() {
  if (!gResume) return false;
  gResume = 0;
  return true;
}

HoldEnds::HoldEnds() {
  sigset_t held;
  sigemptyset(&held);
  AddEndSignals(held);
  sigaddset(&held, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &held, &before_);
}
HoldEnds::~HoldEnds() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

Waiting::Waiting() {
  gWaiting = 1;
}
Waiting::~Waiting() {
  gWaiting = 0;
}

void Arm(int fd, const std::string& leave, const termios& userModes, const termios& programModes) {
  gArmed = false;
  gRestoreLength = std::min(leave.size(), kMaxRestoreBytes);
  std::memcpy(gRestoreBytes, leave.data(), gRestoreLength);
  gRestoreFd = fd;
  gUserModes = userModes;
  gProgramModes = programModes;
  gArmed = true;
}

void Disarm() {
  gArmed = false;
}

void EmergencyRestore() {
  if (!gArmed.exchange(false)) return;
  GiveTerminalBack();
}

}  // namespace quamo::terminal::signals
