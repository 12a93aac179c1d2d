#include <gtest/gtest.h>

#include "terminal/TerminalDisplay.h"

namespace quamo::terminal {

using namespace screen;
namespace {

TEST(TerminalDisplay, PcColoursInAnsiOrder) {
  // black blue green cyan red magenta brown grey
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(TerminalDisplay::AnsiColour(pc), ansi[pc & 7]) << pc;
}

TEST(TerminalDisplay, CursorShapes) {
  constexpr int kBlock = 1, kUnderline = 3;
  EXPECT_EQ(TerminalDisplay::CursorStyle(1, 5), kBlock);      // insert mode
  EXPECT_EQ(TerminalDisplay::CursorStyle(0, 7), kBlock);      // full cell
  EXPECT_EQ(TerminalDisplay::CursorStyle(4, 5), kUnderline);  // overtype mode
  EXPECT_EQ(TerminalDisplay::CursorStyle(6, 7), kUnderline);  // the usual cursor
}

// A terminal one row short shows rows 1 to 24, or 2 to 25 while the last row holds
// anything a user would see.
TEST(TerminalDisplay, FirstShownRowOfAShortTerminal) {
  using Cells = std::array<Cell, kRows * kColumns>;
  struct Case {
    const char* what;
    int column;  // of the last row to change, 0 for none
    Cell cell;
    int rows;
    int first;
  };
  const Case cases[] = {
      {"blank last row", 0, {}, 24, 1},
      {"blanks in other colours", 40, Cell{' ', 14, 0, true}, 24, 1},
      {"NUL and 255 show nothing", 1, Cell{0, 7, 0, false}, 24, 1},
      {"a character", 80, Cell{'H', 7, 0, false}, 24, 2},
      {"a grey background", 1, Cell{' ', 0, 7, false}, 24, 2},
      {"a character, 25 rows", 80, Cell{'H', 7, 0, false}, 25, 1},
      {"a character, 40 rows", 1, Cell{'H', 7, 0, false}, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cells cells{};
    for (int col = 1; col <= kColumns; ++col) cells[(kRows - 1) * kColumns + col - 1] = Cell{};
    if (c.column > 0) cells[static_cast<size_t>((kRows - 1) * kColumns + c.column - 1)] = c.cell;
    cells[0] = Cell{'X', 15, 4, false};  // row 1 never decides
    EXPECT_EQ(TerminalDisplay::FirstShownRow(cells, c.rows), c.first);
  }
  Cells withFF{};
  withFF[static_cast<size_t>((kRows - 1) * kColumns)] = Cell{255, 7, 0, false};
  EXPECT_EQ(TerminalDisplay::FirstShownRow(withFF, 24), 1);
}

}  // namespace
}  // namespace quamo::terminal
