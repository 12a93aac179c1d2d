/*
 * Checks the text screen of 25 rows and 80 columns by printing to a fresh Console and reading back
 * its cells, cursor and scroll count. Much of it concerns the edge of the screen: a character in
 * column 80 leaves the move to the next row pending, and the next character or line end carries it
 * out. The last test holds one long Print against the same text printed one character at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/Errors.h"
#include "screen/Console.h"

namespace quamo::screen {
namespace {

TEST(Console, PrintAdvancesAndLineEndGoesToNextRow) {
  Console con;
  con.Locate(3, 5);
  con.Print("ab");
  EXPECT_EQ(con.CursorRow(), 3);
  EXPECT_EQ(con.CursorColumn(), 7);
  con.Print("c", true);
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorColumn(), 1);
  EXPECT_EQ(con.Text(3, 5, 3), "abc");
}

// The 80th character leaves the wrap pending and the line end uses it up, so the cursor goes from
// row 22 to 23. Doing both moves would leave an empty row after each full one.
TEST(Console, LineEndAfterFullRowMovesOneRowOnly) {
  Console con;
  con.Locate(22, 1);
  con.Print(std::string(80, 'x'), true);
  EXPECT_EQ(con.CursorRow(), 23);
  EXPECT_EQ(con.CursorColumn(), 1);
  EXPECT_EQ(con.Text(23, 1, 1), " ");
}

TEST(Console, CharacterAfterColumn80WrapsToNextRow) {
  Console con;
  con.Locate(5, 79);
  con.Print("abc");
  EXPECT_EQ(con.Text(5, 79, 2), "ab");
  EXPECT_EQ(con.Text(6, 1, 1), "c");
  EXPECT_EQ(con.CursorRow(), 6);
  EXPECT_EQ(con.CursorColumn(), 2);
}

// At 25,80 the pending wrap becomes visible: z alone moves nothing, and the line end then scrolls
// once. That takes z up to row 24 and drops the top row.
TEST(Console, FillingTheLastCellDoesNotScrollButALineEndThereDoes) {
  Console con;
  con.Locate(1, 1);
  con.Print("top");
  con.Locate(25, 80);
  con.Print("z");
  EXPECT_EQ(con.Text(1, 1, 3), "top");
  EXPECT_EQ(con.At(25, 80).ch, 'z');
  EXPECT_EQ(con.Scrolls(), 0u);
  con.Print("", true);
  EXPECT_EQ(con.Scrolls(), 1u);
  EXPECT_EQ(con.Text(24, 80, 1), "z");
  EXPECT_EQ(con.Text(1, 1, 3), "   ");
  EXPECT_EQ(con.CursorRow(), 25);
}

// Text that does not fit is dropped: from 25,78 only abc of abcdef is shown. A line end moves down
// only while there is a row below, so xyz from 24,80 leaves the cursor at 25,3, just after yz.
TEST(Console, PrintWithinScreenStopsAtTheLastCellAndNeverScrolls) {
  struct Case {
    int row, column;
    std::string text;
    int cursorRow, cursorColumn;  // after the text and a line end
    std::string lastRow;          // row 25 afterwards
  } cases[] = {
      {25, 78, "abcdef", 25, 80, std::string(77, ' ') + "abc"},
      {25, 80, "z", 25, 80, std::string(79, ' ') + "z"},
      {24, 80, "xyz", 25, 3, "yz" + std::string(78, ' ')},
      {24, 1, std::string(80, 'q'), 25, 1, std::string(80, ' ')},
      {1, 1, std::string(100000, 'w'), 25, 80, std::string(80, 'w')},
  };
  for (const Case& c : cases) {
    Console con;
    con.Locate(c.row, c.column);
    con.PrintWithinScreen(c.text, true);
    EXPECT_EQ(con.Scrolls(), 0u) << c.row << "," << c.column;
    EXPECT_EQ(con.Text(25, 1, 80), c.lastRow) << c.row << "," << c.column;
    EXPECT_EQ(con.CursorRow(), c.cursorRow) << c.row << "," << c.column;
    EXPECT_EQ(con.CursorColumn(), c.cursorColumn) << c.row << "," << c.column;
    EXPECT_EQ(con.At(c.row, c.column).ch, static_cast<uint8_t>(c.text[0]));
  }
}

// A foreground of 16 or more means blinking in the colour less 16, so 30 gives a blinking 14. A
// background from 8 to 15 loses 8, so 12 gives 4.
TEST(Console, AttributesFollowThePaletteRules) {
  struct Case {
    int fg, bg;
    uint8_t cellFg, cellBg;
    bool blink;
  } cases[] = {
      {30, 4, 14, 4, true}, {17, 7, 1, 7, true}, {15, 12, 15, 4, false},
      {0, 9, 0, 1, false},  {14, 11, 14, 3, false}, {7, 0, 7, 0, false},
  };
  for (const Case& c : cases) {
    Console con;
    con.Color(c.fg, c.bg);
    con.Locate(2, 2);
    con.Print("#");
    const Cell& cell = con.At(2, 2);
    EXPECT_EQ(cell.fg, c.cellFg) << c.fg << "/" << c.bg;
    EXPECT_EQ(cell.bg, c.cellBg) << c.fg << "/" << c.bg;
    EXPECT_EQ(cell.blink, c.blink) << c.fg << "/" << c.bg;
  }
}

TEST(Console, OutOfRangeArgumentsAreIllegalFunctionCalls) {
  Console con;
  // Each pair is one step outside a single limit, with the other coordinate valid.
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      con.Locate(row, column);
      ADD_FAILURE() << row << "," << column;
    } catch (const runtime::ProgramError& e) {
      EXPECT_EQ(e.code(), 5);
    }
  }
  EXPECT_THROW(con.Color(32, 0), runtime::ProgramError);
  EXPECT_THROW(con.Color(0, 16), runtime::ProgramError);
}

TEST(Console, ClsUsesTheCurrentBackgroundAndHomesTheCursor) {
  Console con;
  con.Color(7, 1);
  con.Locate(10, 10);
  con.Cls();
  EXPECT_EQ(con.At(25, 80).bg, 1);
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorColumn(), 1);
}

// Printed at once, a text of many screens leaves the cells, the cursor and the count
// of scrolls exactly as printing it one character at a time does.
TEST(Console, ALongTextPrintedAtOnceEndsAsPrintedCharacterByCharacter) {
  struct Start {
    int row, column;
    bool wrapPending;
  } starts[] = {{1, 1, false}, {12, 40, false}, {25, 1, false}, {25, 80, true}};
  std::string text;
  // With 89 different characters against rows of 80, neighbouring rows differ, so text that lands
  // a row too high or too low is noticed.
  for (int i = 0; i < 5 * kRows * kColumns + 37; ++i) text += static_cast<char>('!' + i % 89);
  for (const Start& s : starts) {
    Console once, byCharacter;
    for (Console* con : {&once, &byCharacter}) {
      con->Locate(3, 1);
      con->Print("above");
      con->Color(14, 1);
      con->Locate(s.row, s.column);
      // Filling cell 25,80 leaves the wrap pending, a state that Locate alone does not produce.
      if (s.wrapPending) con->Print("w");
    }
    once.Print(text, true);
    for (char c : text) byCharacter.Print(std::string(1, c));
    // The line end is printed separately here, to match the one that the single Print call adds
    // after the whole text.
    byCharacter.Print("", true);
    SCOPED_TRACE(testing::Message() << "from " << s.row << "," << s.column);
    EXPECT_EQ(once.Scrolls(), byCharacter.Scrolls());
    EXPECT_EQ(once.CursorRow(), byCharacter.CursorRow());
    EXPECT_EQ(once.CursorColumn(), byCharacter.CursorColumn());
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column)
        ASSERT_EQ(once.At(row, column), byCharacter.At(row, column)) << row << "," << column;
  }
}

}  // namespace
}  // namespace quamo::screen
