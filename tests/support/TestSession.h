#pragma once
// The fixture of the unit and scenario tests: the seams, with readers of the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Errors.h"
#include "support/Seams.h"

namespace quamo::test {

// The seams for a scenario test, with readers of the screen.
// A test fails when its script is not used up: a key never read or a check never
// reached means the code under test stopped before the test thinks it did.
class SessionTest : public ::testing::Test, public Seams {
 protected:
  void TearDown() override;
  // For a test whose point is that the program stops before the end of its script;
  // `why` goes into the test's record.
  void AllowScriptLeft(const std::string& why) {
    scriptLeftAllowed_ = true;
    RecordProperty("script_left_allowed", why);
  }
  // Row text from a column, as bytes.
  std::string Row(int row, int column = 1, int length = 80) const {
    return console.Text(row, column, length);
  }
  const screen::Cell& CellAt(int row, int column) const { return console.At(row, column); }
  // Fills the screen with dots in magenta on green, so every cell a screen leaves alone
  // shows.
  void Scribble() {
    console.Color(5, 2);
    for (int row = 1; row <= 25; ++row) {
      console.Locate(row, 1);
      console.Print(std::string(80, '.'));
    }
  }
  // Writes the 8-line address file (CR LF after each line) under `name`.
  void WriteAddressFile(const std::string& name, const std::vector<std::string>& lines);

 private:
  bool scriptLeftAllowed_ = false;
};

// The program's error code that `body` threw, or 0 when it ended normally.
inline int CodeOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const runtime::ProgramError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace quamo::test
