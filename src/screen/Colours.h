#pragma once
// The sixteen colours of the PC text screen by name, as Console::Color takes them.
// A foreground of kBlink plus a colour blinks.

namespace quamo::screen::colour {

inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5;
inline constexpr int kBrown = 6, kGrey = 7, kDarkGrey = 8, kBrightBlue = 9, kBrightGreen = 10;
inline constexpr int kBrightCyan = 11, kBrightRed = 12, kBrightMagenta = 13, kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlink = 16;

}  // namespace quamo::screen::colour
