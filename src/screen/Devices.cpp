/*
 * Keeps the attached console, keyboard and display as raw pointers in one function-local record;
 * Con() and Keys() throw std::logic_error while theirs is null, whereas Present() quietly does
 * nothing unless both display and console are set.
 */
#include "screen/Devices.h"

#include <stdexcept>

namespace quamo::screen {

namespace {
struct Attached {
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  Display* display = nullptr;
};
Attached& attached() {
  static Attached a;
  return a;
}
}  // namespace

void Attach(Console* console, Keyboard* keyboard, Display* display) {
  attached() = Attached{console, keyboard, display};
}

Console& Con() {
  if (!attached().console) throw std::logic_error("no console attached");
  return *attached().console;
}

Keyboard& Keys() {
  if (!attached().keyboard) throw std::logic_error("no keyboard attached");
  return *attached().keyboard;
}

void Present() {
  if (attached().display && attached().console) attached().display->Present(*attached().console);
}

}  // namespace quamo::screen
