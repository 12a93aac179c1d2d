#pragma once
// The operations every screen of the program shares.
#include <string>
#include <string_view>

namespace quamo::screen {

// A double-line frame on rows top..bottom-1, columns left..right-2, its interior
// blanked, in the current colours; a shadow one row lower and two columns further
// right in `shadowColour`, which stays set as the background.
void DrawShadowBox(int top, int bottom, int left, int right, int shadowColour);

// The byte an "…" cell holds, for readers of the cell grid's text: the left guillemet,
// "more before this".
inline constexpr char kCutMark = '\xAE';  // «

// Writes `text` at the cursor when it has at most `cells` bytes, else "…" and its last
// cells - 1 bytes: a name shown by its end, where the file itself is.
void PrintByItsEnd(const std::string& text, int cells);

// Writes text at the cursor: codes 65..91 in yellow, the rest in bright white, on the
// current background; leaves the foreground at 15.
void WriteHotLabel(std::string_view text);

// Waits until at least `seconds` have passed on the time-of-day clock. The timer
// event runs meanwhile; the process sleeps in short slices.
void Pause(double seconds);

// Waits for one key, giving the timer event its chance; blocks without spinning.
std::string WaitKey();

// Reads one line typed by the user after writing `prompt`: echo at the cursor,
// Backspace takes back the last character, Esc clears the line, characters 32..254
// are taken (only those in `allowed`, when it is not empty), Enter ends it with a line
// end. The cursor shows while the user types.
std::string InputLine(std::string_view prompt = {}, std::string_view allowed = {});

}  // namespace quamo::screen
