#include <gtest/gtest.h>

#include "screen/TerminalDisplay.h"

namespace quamo::screen {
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

}  // namespace
}  // namespace quamo::screen
