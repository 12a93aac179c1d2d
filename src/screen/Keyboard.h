#pragma once
// Keys as the program reads them: an ordinary key is one byte (its code-page-437
// character); an extended key is two bytes, 0 and the PC keyboard scan code.
#include <string>

namespace quamo::screen {

namespace scan {
inline constexpr int kF1 = 59, kF2 = 60, kF10 = 68;
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
inline constexpr int kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlHome = 119;
}  // namespace scan

inline std::string ExtendedKey(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}
inline bool IsExtended(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, waiting at most `timeoutMs` milliseconds (negative: until one
  // comes); empty when none came in time.
  virtual std::string Read(int timeoutMs) = 0;
};

// Shows the console somewhere (the terminal); the test seam has none.
class Console;
class Display {
 public:
  virtual ~Display() = default;
  // Sends what changed since the last call.
  virtual void Present(const Console& console) = 0;
};

}  // namespace quamo::screen
