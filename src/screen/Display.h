#pragma once
// Where the console is shown (the terminal); the test seam has none.

namespace quamo::screen {

class Console;

class Display {
 public:
  virtual ~Display() = default;
  // Sends what changed since the last call.
  virtual void Present(const Console& console) = 0;
};

}  // namespace quamo::screen
