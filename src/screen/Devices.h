#pragma once
// The screen and keyboard the program works on: the real terminal, or a test's.
#include "screen/Console.h"
#include "screen/Keyboard.h"

namespace quamo::screen {

// Attaches the console, keyboard and (optional) display; nullptr detaches.
void Attach(Console* console, Keyboard* keyboard, Display* display);

Console& Con();
Keyboard& Keys();
// Brings the display up to date with the console (nothing without a display).
void Present();

}  // namespace quamo::screen
