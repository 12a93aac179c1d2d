#pragma once
// Signals while the terminal is in full-screen mode. A request to end (SIGTERM,
// SIGHUP, SIGINT) and a change of window size (SIGWINCH) are only noted here, and
// wake whoever waits on WakeFd(); the program notices them where it waits and ends
// by unwinding. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the terminal
// back at once, with async-signal-safe calls only, and then dies as it would have.
#include <termios.h>

#include <string>

namespace quamo::screen::terminal_signals {

// Installs the handlers (keeping the ones before them, for Uninstall). Idempotent.
void Install();
void Uninstall();

// Readable while a signal has come that Drain() has not yet taken in.
int WakeFd();
void Drain();

// The first request to end that came, or 0.
int TerminationSignal();
// Takes in what came; throws runtime::ProgramEnd{128 + signal} once a request to end
// has come (again on every later call, until the program has ended).
void ThrowIfEndRequested();
// True once after each change of window size.
bool TakeResize();

// What gives the terminal back from a signal handler: `bytes` written to `fd`, then
// `modes` set. Armed until Disarm(). A second request to end while the first is still
// unanswered uses it too and ends the process at once.
void Arm(int fd, const std::string& bytes, const termios& modes);
void Disarm();
// Gives the terminal back as armed (async-signal-safe); nothing when not armed.
void EmergencyRestore();

}  // namespace quamo::screen::terminal_signals
