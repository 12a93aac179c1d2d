#pragma once
// The real terminal for one run: full-screen mode on ncursesw, the console rendered
// to it and keys decoded from it; everything given back as it was on every way out.
#include <memory>

#include "screen/Display.h"
#include "screen/Keyboard.h"

namespace quamo::terminal {

class TerminalSession {
 public:
  // Enters full-screen mode on the controlling terminal (standard input and output).
  // Throws std::runtime_error with a readable message when there is no usable terminal.
  TerminalSession();
  ~TerminalSession();  // Restore()
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  screen::Display& display();
  screen::Keyboard& keyboard();

  // Gives the terminal back: leaves full-screen mode, shows the user's cursor in its
  // own style, echo and line mode on. Safe to call more than once.
  void Restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quamo::terminal
