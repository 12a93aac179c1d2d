#pragma once
// The platform the program runs on, as one record: the console and where it is shown,
// the keyboard, the clock and the files. main attaches the real
// terminal once; the test seams attach theirs. Everything above reaches the parts
// through Con(), Keys(), runtime::TheClock() and runtime::Files().
#include "runtime/Channels.h"
#include "runtime/Clock.h"
#include "screen/Console.h"
#include "screen/Display.h"
#include "screen/Keyboard.h"

namespace quamo::screen {

struct Platform {
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  Display* display = nullptr;            // none: nothing is shown (tests)
  runtime::Clock* clock = nullptr;       // none: the system clock
  runtime::FileSystem* files = nullptr;  // none: the real files, and no printer ports
};

// Attaches every part of `platform`; a default record detaches them all.
void AttachPlatform(const Platform& platform);

Console& Con();
Keyboard& Keys();
// Brings the display up to date with the console (nothing without a display).
void Present();

}  // namespace quamo::screen
