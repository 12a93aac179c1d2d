#pragma once
// Keys as the program reads them (codes in screen/Keys.h).
#include <string>

#include "screen/Keys.h"

namespace quamo::screen {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, waiting at most `timeoutMs` milliseconds (negative: until one
  // comes); empty when none came in time.
  virtual std::string Read(int timeoutMs) = 0;
};

}  // namespace quamo::screen
