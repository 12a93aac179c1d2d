#pragma once
// Keys from the terminal: raw input bytes read without busy waiting and decoded;
// resizes and requests to end are taken in while waiting.
#include <chrono>
#include <functional>
#include <string>

#include "screen/Keyboard.h"
#include "terminal/KeyDecoder.h"

namespace quamo::terminal {

class TerminalKeyboard : public screen::Keyboard {
 public:
  // `serviceSignals` is called whenever the wait wakes: it takes in resizes, throws to
  // end the program, and says whether the screen can be seen (the display's
  // ServiceSignals). Keys typed while it cannot are dropped: the user typed blind.
  TerminalKeyboard(int inputFd, std::function<bool()> serviceSignals, KeyDecoder decoder);

  // Waits in poll(2) for input, a signal or the timeout. Throws runtime::ProgramEnd{1}
  // when the terminal has gone (end of input, hang-up), ProgramEnd{128 + signal}
  // after a request to end.
  std::string Read(int timeoutMs) override;

  // After the terminal has been given back: reading ends the program.
  void Close() { closed_ = true; }

 private:
  // Reads what is there; false at the end of input.
  bool ReadInput();

  int fd_;
  std::function<bool()> serviceSignals_;
  KeyDecoder decoder_;
  bool closed_ = false;
  std::chrono::steady_clock::time_point lastInput_{};
};

}  // namespace quamo::terminal
