/*
 * Holds one copy of the attached platform record, whose pointers are not owned and must outlive
 * their use here, and hands the clock and files on to the runtime.
 */
#include "screen/Platform.h"

#include <stdexcept>

namespace quamo::screen {

namespace {
Platform& attached() {
  static Platform p;
  return p;
}
}  // namespace

void AttachPlatform(const Platform& platform) {
  // The whole record is replaced, so a part left null detaches the one before it.
  attached() = platform;
  runtime::AttachClock(platform.clock);
  runtime::AttachFileSystem(platform.files);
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
