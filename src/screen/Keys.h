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
}  // namespace scan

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
