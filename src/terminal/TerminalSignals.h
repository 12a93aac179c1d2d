#pragma once
// Signals while the terminal is in full-screen mode.
//  - A request to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, ..., SIGIO, SIGPWR,
//    SIGSTKFLT, SIGRTMIN..SIGRTMAX: every signal whose default ends the process) that comes
//    while the program waits for a key is only noted, and wakes whoever waits on
//    WakeFd(); the program ends there by unwinding. One that comes while the program
//    is busy (a blocking open, a long loop) gives the terminal back at once and ends
//    the process by that signal. A second request always ends at once. Either way the
//    process dies by the signal (its default action, raised again), as a shell expects
//    of a child that a Ctrl+C ended.
//  - A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) gives the
//    terminal back and then dies as it would have.
//  - Either way out by a signal first removes the unfinished new files of saves and
//    print files (runtime::RemoveUnfinishedFiles), as does the end of the process.
//  - SIGTSTP (Ctrl+Z) gives the terminal back and stops; SIGCONT puts the program's
//    modes back and asks for the whole screen to be drawn again.
//  - SIGWINCH is noted; SIGPIPE is ignored, so a write reports EPIPE instead.
// Handlers use async-signal-safe calls only.
#include <signal.h>
#include <termios.h>

#include <string>

namespace quamo::terminal::signals {

// Installs the handlers (keeping the ones before them, for Uninstall). Idempotent.
void Install();
void Uninstall();

// Readable while a signal has come that Drain() has not yet taken in.
int WakeFd();
void Drain();

// Takes in what came; throws runtime::ProgramEnd{128 + signal} once a request to end
// has come (again on every later call, until the program has ended).
void ThrowIfEndRequested();
// The signal of the request to end that has come, 0 before one has.
int EndRequest();
// Once the program has unwound after a request to end: gives the terminal back if it is
// still armed and ends the process by that signal. Returns when none has come.
void EndByRequest();
// True once after each change of window size.
bool TakeResize();
// True once after the program has been continued: the terminal's picture is lost.
bool TakeResume();

// Marks where the program waits for input and takes requests to end in itself; a
// request anywhere else ends the process from the handler.
class Waiting {
 public:
  Waiting();
  ~Waiting();
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
};

// Holds the requests to end (and Ctrl+Z) back while the terminal is taken and before it
// is armed: one that came in between would find nothing to give back. They are
// delivered when the hold ends.
class HoldEnds {
 public:
  HoldEnds();
  ~HoldEnds();
  HoldEnds(const HoldEnds&) = delete;
  HoldEnds& operator=(const HoldEnds&) = delete;

 private:
  sigset_t before_;
};

// What gives the terminal back from a signal handler: `leave` written to `fd`, then
// `userModes` set; and what a continued program sets again: `programModes`. Armed
// until Disarm().
void Arm(int fd, const std::string& leave, const termios& userModes, const termios& programModes);
void Disarm();
// Gives the terminal back as armed (async-signal-safe); nothing when not armed.
void EmergencyRestore();

}  // namespace quamo::terminal::signals
