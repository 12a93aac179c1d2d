/*
 * Checks the help panel and the information screen cell by cell on the fixture's console. Each
 * layout test first scribbles over the screen, draws once, and then compares text and colours in
 * rows 1 to 9, while the rows below must still hold the scribble. The panel has an editor and a
 * menu form that share the heading and the blue bar and differ in the texts at the right. Both
 * screens leave helpShown set in program.state. The information screen's colour depends on the
 * clock, so one test moves the clock through many times and another draw repeats the same time.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "shell/HelpPanel.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

// Drawn with 0xDF, the upper half block of code page 437. The blanks at the end belong to it: each
// heading row fills columns 1 to 34 exactly.
const std::string kHeading2 =
    "\xDF\xDF   \xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF      \xDF\xDF\xDF\xDF\xDF\xDF    ";
const std::string kHeading6 =
    "\xDF\xDF   \xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF       "
    " ";

class HelpPanel : public test::SessionTest {
 protected:
  // Needs a Scribble() before the drawing: it looks for the dots and colour 5 which that leaves.
  // The text is compared over the full width, the colour in column 1 as a sample.
  void ExpectRowsBelowUntouched() {
    for (int row = 10; row <= 25; ++row) {
      EXPECT_EQ(Row(row), std::string(80, '.')) << row;
      EXPECT_EQ(CellAt(row, 1).fg, 5);
    }
  }
};

TEST_F(HelpPanel, EditorVariantCellForCell) {
  Scribble();
  // Cleared first, so that finding it set at the end shows the call did it.
  program.state.helpShown = false;
  ShowHelpPanel(program.state, HelpForm::Editor);

  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Row(2, 1, 34), kHeading2);
  EXPECT_EQ(Row(6, 1, 34), kHeading6);
  EXPECT_EQ(Row(2, 35, 46), "ESC     Menu (or Exit)   INS     Ins/TypeOver ");
  // 0xC4 is the horizontal line of code page 437; with the angle brackets it makes the arrows.
  EXPECT_EQ(Row(4, 35, 46), "CTRL\xC4>  Word Right       CTRL<\xC4  Word Left    ");
  EXPECT_EQ(Row(6, 35, 46), "F1      Toggle Help      F10     Info         ");
  EXPECT_EQ(Row(7, 32, 49), "   Address File Specified from Command Line ONLY ");
  EXPECT_EQ(Row(8, 32, 49), "   ie: C:>QUAMO CARLOAN [Default Extension=.ADD] ");
  // Blank cells count too: the heading's colour has to run through to column 34 even where no
  // block is drawn.
  for (int col = 1; col <= 34; ++col) {
    EXPECT_EQ(CellAt(2, col).fg, 12) << col;
    EXPECT_EQ(CellAt(2, col).bg, 0) << col;
  }
  for (int col = 35; col <= 80; ++col) EXPECT_EQ(CellAt(3, col).fg, 14) << col;
  // The blue bar: 31 cells, the note's first blank over its 32nd.
  for (int col = 1; col <= 31; ++col) {
    EXPECT_EQ(CellAt(7, col).ch, 0xDB) << col;
    EXPECT_EQ(CellAt(7, col).fg, 1) << col;
    EXPECT_EQ(CellAt(7, col).bg, 0) << col;
  }
  // The notes start in column 32 and are 49 wide, so they end in column 80 and their first blank
  // replaces the bar's last cell.
  EXPECT_EQ(CellAt(7, 32).ch, ' ');
  EXPECT_EQ(CellAt(7, 32).fg, 15);
  EXPECT_EQ(Row(8, 1, 31), std::string(31, ' '));
  EXPECT_EQ(CellAt(8, 35).fg, 15);
  EXPECT_EQ(Row(9), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(CellAt(9, col).fg, 15) << col;
    EXPECT_EQ(CellAt(9, col).bg, 0) << col;
  }
  ExpectRowsBelowUntouched();
  EXPECT_TRUE(program.state.helpShown);
  // The colours are left at bright white on black, which whatever prints next inherits.
  EXPECT_EQ(console.CurrentForeground(), 15);
  EXPECT_EQ(console.CurrentBackground(), 0);
}

TEST_F(HelpPanel, MenuVariant) {
  Scribble();
  // Set beforehand, and still set afterwards: showing the panel does not toggle the flag.
  program.state.helpShown = true;
  ShowHelpPanel(program.state, HelpForm::Menu);
  EXPECT_EQ(Row(1, 35, 46), std::string(46, ' '));
  EXPECT_EQ(Row(2, 35, 46), "*Make your selection by choosing a number     ");
  EXPECT_EQ(Row(5, 35, 46), " HP LaserJetIII, and IV printers.             ");
  EXPECT_EQ(Row(7, 32, 49), "   Place your envelope face-up with the flap     ");
  EXPECT_EQ(Row(8, 32, 49), "   away from the control panel before printing.  ");
  EXPECT_EQ(Row(2, 1, 34), kHeading2);
  EXPECT_EQ(Row(7, 1, 31), std::string(31, '\xDB'));
  EXPECT_EQ(Row(9), std::string(80, ' '));
  ExpectRowsBelowUntouched();
  EXPECT_TRUE(program.state.helpShown);
}

// Every cell of rows 1 to 9, character and colours, for both variants: the heading
// in light red, the bar in blue, the key texts in yellow, the notes and row 9 in
// bright white, all on black.
TEST_F(HelpPanel, EveryCellOfBothVariants) {
  const std::string heading[5] = {
      kHeading2,
      "\xDF\xDF   \xDF\xDF \xDF\xDF      \xDF\xDF      \xDF\xDF   \xDF\xDF   ",
      "\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF   \xDF\xDF      \xDF\xDF\xDF\xDF\xDF\xDF  "
      "  ",
      "\xDF\xDF   \xDF\xDF \xDF\xDF      \xDF\xDF      \xDF\xDF        ",
      kHeading6,
  };
  // One variant's texts. A key row of 46 cells follows the 34 of the heading, and a note of 49
  // follows 31 cells of bar or blanks, so each row adds up to 80.
  struct Variant {
    bool forMenu;
    std::string keys[5];   // rows 2 to 6 from column 35
    std::string notes[2];  // rows 7 and 8 from column 32
  } variants[] = {
      {false,
       {"ESC     Menu (or Exit)   INS     Ins/TypeOver ",
        "HOME    Start of Line    END     End of Line  ",
        "CTRL\xC4>  Word Right       CTRL<\xC4  Word Left    ",
        "CTRL X  Del Line         CTRL W  Del Word     ",
        "F1      Toggle Help      F10     Info         "},
       {"   Address File Specified from Command Line ONLY ",
        "   ie: C:>QUAMO CARLOAN [Default Extension=.ADD] "}},
      {true,
       {"*Make your selection by choosing a number     ",
        " or a highlighted letter.                     ",
        "*Fonts and Barcode are only compatible with   ",
        " HP LaserJetIII, and IV printers.             ",
        "*Check envelope size before printing.         "},
       {"   Place your envelope face-up with the flap     ",
        "   away from the control panel before printing.  "}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.forMenu ? "main-menu variant" : "editor variant");
    Scribble();
    // Both variants are drawn over a new scribble, so a cell that the second one fails to write
    // shows up instead of passing with the first one's content.
    ShowHelpPanel(program.state, v.forMenu ? HelpForm::Menu : HelpForm::Editor);
    std::string text[9];
    text[0] = std::string(80, ' ');
    for (int i = 0; i < 5; ++i) text[1 + i] = heading[i] + v.keys[i];
    text[6] = std::string(31, '\xDB') + v.notes[0];
    text[7] = std::string(31, ' ') + v.notes[1];
    text[8] = std::string(80, ' ');
    for (int row = 1; row <= 9; ++row) {
      EXPECT_EQ(Row(row), text[row - 1]) << "row " << row;
      for (int col = 1; col <= 80; ++col) {
        // Bright white holds for the notes and row 9. Rows 1 to 6 split after column 34, row 1
        // included although it is blank, and the first 31 cells of rows 7 and 8 are blue, the
        // blank ones in row 8 as well.
        int fg = 15;
        if (row <= 6) fg = col <= 34 ? 12 : 14;
        if ((row == 7 || row == 8) && col <= 31) fg = 1;
        const screen::Cell& cell = CellAt(row, col);
        EXPECT_EQ(cell.fg, fg) << row << "," << col;
        EXPECT_EQ(cell.bg, 0) << row << "," << col;
        EXPECT_FALSE(cell.blink) << row << "," << col;
      }
    }
    ExpectRowsBelowUntouched();
  }
}

TEST_F(HelpPanel, InfoScreenBanner) {
  Scribble();
  program.state.helpShown = true;
  ShowInfoScreen();
  // The single-line box characters of code page 437: lines, corners and side junctions.
  const std::set<unsigned char> box = {179, 180, 191, 192, 195, 196, 217, 218};
  std::string word;
  int boxCells = 0;
  for (int row = 1; row <= 9; ++row) {
    std::string text = Row(row);
    for (int col = 1; col <= 80; ++col) {
      // The colour varies with the time of day, so cells are compared with the first cell and not
      // with a fixed number.
      EXPECT_EQ(CellAt(row, col).fg, CellAt(1, 1).fg) << row << "," << col;
      EXPECT_EQ(CellAt(row, col).bg, 0) << row << "," << col;
    }
    // A word downwards near the left edge, one letter a row.
    unsigned char letter = static_cast<unsigned char>(text[1]);
    EXPECT_TRUE(std::isupper(letter)) << row;
    word += static_cast<char>(letter);
    EXPECT_EQ(text.substr(2, 3), "   ") << row;
    bool hasLetters = false;
    for (int col = 6; col <= 80; ++col) {
      unsigned char c = CellAt(row, col).ch;
      // Rows 2 to 7 hold the large lettering, built from box characters and blanks alone; rows 1,
      // 8 and 9 carry ordinary text and are checked for letters below.
      if (row >= 2 && row <= 7) {
        EXPECT_TRUE(c == ' ' || box.count(c)) << row << "," << col;
        boxCells += box.count(c) ? 1 : 0;
      }
      hasLetters = hasLetters || std::isalpha(c);
    }
    if (row == 1 || row >= 8) {
      EXPECT_TRUE(hasLetters) << row;
    }
  }
  EXPECT_EQ(word, "ENVELOPES");
  // A lower bound in place of an exact drawing: it rules out rows that pass the check above by
  // being blank.
  EXPECT_GT(boxCells, 100);
  ExpectRowsBelowUntouched();
  EXPECT_TRUE(program.state.helpShown);
}

TEST_F(HelpPanel, InfoScreenColourSeededFromTheTimeOfDay) {
  std::set<int> colours;
  for (int i = 0; i < 300; ++i) {
    // Steps of 7.3 s change both the seconds and their fraction. The 300 samples run from 3600 s
    // to about 5783 s, enough for each of the six colours 9 to 14 to turn up.
    clock.Set(3600.0 + i * 7.3);
    ShowInfoScreen();
    const screen::Cell& cell = CellAt(1, 2);
    EXPECT_GE(cell.fg, 9);
    EXPECT_LE(cell.fg, 14);
    EXPECT_EQ(cell.bg, 0);
    EXPECT_EQ(CellAt(9, 80).fg, cell.fg);
    EXPECT_EQ(console.CurrentForeground(), cell.fg);
    EXPECT_EQ(console.CurrentBackground(), 0);
    colours.insert(cell.fg);
  }
  EXPECT_EQ(colours.size(), 6u);

  // The same time of day gives the same colour.
  clock.Set(40000.0);
  ShowInfoScreen();
  int first = CellAt(1, 2).fg;
  // A draw that carried on a random sequence, instead of seeding it again from the clock, could
  // give another colour here.
  ShowInfoScreen();
  EXPECT_EQ(CellAt(1, 2).fg, first);
}

}  // namespace
}  // namespace quamo::shell
