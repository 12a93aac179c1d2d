#pragma once
// Every key code the program tests, in one place. An ordinary key is one byte (its
// code-page-437 character); an extended key is two bytes, 0 and the PC keyboard scan
// code.
#include <string>

namespace quamo::screen {

// Character codes of the ordinary keys that are not text.
namespace ascii {
inline constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kCtrlW = 23, kCtrlX = 24;
inline constexpr int kEsc = 27;
}  // namespace ascii

// Scan codes of the extended keys.
namespace scan {
inline constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65;
inline constexpr int kF8 = 66, kF9 = 67, kF10 = 68;
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
inline constexpr int kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlHome = 119;
// Keys that no part of the program tests, but that answer a box waiting for any key.
inline constexpr int kShiftTab = 15;
inline constexpr int kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;  // F1..F10: +0..+9
inline constexpr int kCtrlPgDn = 118, kCtrlPgUp = 132;
inline constexpr int kF11 = 133, kF12 = 134, kShiftF11 = 135, kShiftF12 = 136;
inline constexpr int kCtrlF11 = 137, kCtrlF12 = 138, kAltF11 = 139, kAltF12 = 140;
inline constexpr int kCtrlUp = 141, kCtrlDown = 145;
}  // namespace scan

// The scan code of Alt with letter `c` (either case), 0 for anything else.
inline int AltLetterScan(char c) {
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kFirst[] = {16, 30, 44};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRows[r][i] == c) return kFirst[r] + i;
  return 0;
}

inline std::string ExtendedKey(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}
inline bool IsExtended(const std::string& key) {
  return key.size() == 2 && key[0] == '\0';
}
// True for the ordinary key of character `code`.
inline bool IsKey(const std::string& key, int code) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) == code;
}

}  // namespace quamo::screen
