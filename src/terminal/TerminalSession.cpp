#include "terminal/TerminalSession.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "terminal/KeyDecoder.h"
#include "terminal/TerminalDisplay.h"
#include "terminal/TerminalKeyboard.h"
#include "terminal/TerminalSignals.h"

namespace quamo::terminal {

using namespace screen;

namespace {

[[noreturn]] void NoTerminal(const std::string& why) {
  throw std::runtime_error("quamo needs a terminal: " + why);
}

// Checks that TERM names a description that can address the cursor, without the
// messages and the exit that curses gives an unknown terminal.
void CheckDescription(const char* term) {
  TERMINAL* saved = cur_term;
  int err = 0;
  int rc = setupterm(term, STDOUT_FILENO, &err);
  bool usable = rc == OK;
  if (usable) {
    const char* cup = tigetstr("cup");
    usable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && tigetflag("hc") <= 0;
  }
  TERMINAL* mine = set_curterm(saved);
  if (mine != nullptr && mine != saved) del_curterm(mine);
  if (rc != OK) NoTerminal(std::string("TERM=") + term + " is not in the terminal database");
  if (!usable) NoTerminal(std::string("TERM=") + term + " cannot show a full screen");
}

}  // namespace

struct TerminalSession::Impl {
  SCREEN* screen = nullptr;
  termios saved{};
  bool active = false;
  std::unique_ptr<TerminalDisplay> display;
  std::unique_ptr<TerminalKeyboard> keyboard;
};

TerminalSession::TerminalSession() : impl_(std::make_unique<Impl>()) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    NoTerminal("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') NoTerminal("TERM is not set");
  CheckDescription(term);
  if (::tcgetattr(STDIN_FILENO, &impl_->saved) != 0) NoTerminal("cannot read the terminal's modes");

  // Ours first: curses installs its own handlers only where it finds the default.
  signals::Install();
  signals::HoldEnds untilArmed;
  impl_->screen = newterm(term, stdout, stdin);
  if (impl_->screen == nullptr) {
    signals::Uninstall();
    NoTerminal(std::string("cannot start full-screen mode on TERM=") + term);
  }
  raw();  // Ctrl+S and Ctrl+Q are keys, not flow control
  noecho();
  nonl();
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the key decoder reads the bytes itself
  set_escdelay(KeyDecoder::kEscDelayMs);
  typeahead(-1);  // draw every frame whole, even with keys waiting
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  impl_->display = std::make_unique<TerminalDisplay>(STDOUT_FILENO);
  TerminalDisplay* display = impl_->display.get();
  impl_->keyboard = std::make_unique<TerminalKeyboard>(
      STDIN_FILENO, [display] { return display->ServiceSignals(); },
      KeyDecoder(KeyDecoder::CurrentTerminalKeys()));
  std::fflush(stdout);
  // The terminal's own Ctrl+C, Ctrl+\ and Ctrl+Z: they end or stop the program even
  // while it is busy and cannot read a key, and keep whatever keys the user gave them.
  termios modes{};
  if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag |= ISIG;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    def_prog_mode();
  }
  signals::Arm(STDOUT_FILENO, impl_->display->EmergencyRestoreBytes(), impl_->saved, modes);
  impl_->active = true;
}

TerminalSession::~TerminalSession() {
  Restore();
}

Display& TerminalSession::display() {
  return *impl_->display;
}
Keyboard& TerminalSession::keyboard() {
  return *impl_->keyboard;
}

void TerminalSession::Restore() {
  if (!impl_ || !impl_->active) return;
  impl_->active = false;
  impl_->keyboard->Close();
  impl_->display->Close();
  curs_set(1);
  endwin();
  delscreen(impl_->screen);
  impl_->screen = nullptr;
  std::fflush(stdout);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &impl_->saved);
  signals::Disarm();
  signals::Uninstall();
}

}  // namespace quamo::terminal
