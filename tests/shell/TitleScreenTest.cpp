#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Numbers.h"
#include "screen/Keyboard.h"
#include "screen/Platform.h"
#include "shell/Program.h"
#include "shell/TitleScreen.h"
#include "shell/TitleScreenArt.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

// The screen cells of the logo, from its table up to the end pair.
std::set<std::pair<int, int>> LogoCells() {
  std::set<std::pair<int, int>> cells;
  for (const LogoPair* p = kLogo; p->row != 0; ++p) {
    cells.insert({p->row, p->column + 3});
    cells.insert({p->row, p->column + 4});
  }
  return cells;
}

TEST(TitleArt, LogoTableKeepsItsBoundsAndTheBannerStrips) {
  int pairs = 0;
  for (const LogoPair* p = kLogo; p->row != 0; ++p) {
    ++pairs;
    EXPECT_GE(p->row, 1);
    EXPECT_LE(p->row, 8);
    EXPECT_GE(p->column, 1);
    EXPECT_LE(p->column, 69);
  }
  EXPECT_EQ(pairs, 79);
  EXPECT_EQ(std::size(kLogo), 80u);  // the end pair follows right after
  std::set<std::pair<int, int>> cells = LogoCells();
  EXPECT_EQ(cells.size(), 158u) << "pairs overlap";
  std::set<int> row8;
  for (auto [row, column] : cells) {
    if (row == 7) {
      EXPECT_GE(column, 40) << "row 7 left of column 40 is the banner's";
    }
    if (row == 8) row8.insert(column);
  }
  EXPECT_EQ(row8, (std::set<int>{38, 39}));
}

TEST(TitleArt, BannerWordAndTitleLine) {
  const std::string word = kBannerWord;
  ASSERT_EQ(word.size(), 30u);
  for (size_t i = 0; i < word.size(); i += 3) {
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(word[i]))) << i;
    EXPECT_EQ(word.substr(i + 1, 2), "  ") << i;
  }
  EXPECT_EQ(std::string(kTitleLine).size(), 74u);
}

TEST(TitleArt, TitleColumnRoundsHalfToEven) {
  EXPECT_EQ(runtime::RoundHalfEven(40 - 74 * 0.5), 3);
  EXPECT_EQ(runtime::RoundHalfEven(40 - 73 * 0.5), 4);
  EXPECT_EQ(runtime::RoundHalfEven(40 - 71 * 0.5), 4);
}

class TitleScreen : public test::SessionTest {
 protected:
  // Checks the header of rows 1-9 cell for cell; returns the logo character.
  unsigned char ExpectHeader() {
    const std::set<std::pair<int, int>> logo = LogoCells();
    const unsigned char c = CellAt(kLogo[0].row, kLogo[0].column + 3).ch;
    EXPECT_GE(c, 174);
    EXPECT_LE(c, 223);
    for (int row = 1; row <= 9; ++row) {
      for (int col = 1; col <= 80; ++col) {
        SCOPED_TRACE(::testing::Message() << row << "," << col);
        const screen::Cell& cell = CellAt(row, col);
        EXPECT_FALSE(cell.blink);
        if (logo.count({row, col})) {
          EXPECT_EQ(cell.ch, c);
          EXPECT_EQ(cell.fg, row > 4 ? 12 : 14);
          EXPECT_EQ(cell.bg, 1);
          continue;
        }
        EXPECT_EQ(cell.ch, ' ');
        bool bannerRow7 = row == 7 && col >= 10 && col <= 39;
        bool bannerRow8 = row == 8 && col >= 40 && col <= 69;
        if (bannerRow7 || bannerRow8) continue;  // depends on the form
        EXPECT_EQ(cell.bg, row <= 7 ? 1 : 0);
        EXPECT_EQ(cell.fg, row <= 7 ? 14 : 7);
      }
    }
    return c;
  }
};

TEST_F(TitleScreen, FullFormAtStartUp) {
  Scribble();
  program.state.helpShown = false;
  double before = clock.Seconds();
  ShowTitleScreen(program.state);
  ExpectHeader();
  // After the last step of the slide both strips are blank, in the banner's colours.
  for (int col = 10; col <= 39; ++col) {
    EXPECT_EQ(CellAt(7, col).fg, 11) << col;
    EXPECT_EQ(CellAt(7, col).bg, 1) << col;
  }
  for (int col = 40; col <= 69; ++col) {
    EXPECT_EQ(CellAt(8, col).fg, 11) << col;
    EXPECT_EQ(CellAt(8, col).bg, 0) << col;
  }
  // The screen was cleared; the title line is centred on row 23.
  for (int row = 10; row <= 25; ++row) {
    if (row == 23) continue;
    EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(CellAt(row, 1).fg, 7);
  }
  EXPECT_EQ(Row(23), "  " + std::string(kTitleLine) + "    ");
  EXPECT_EQ(CellAt(23, 3).fg, 11);
  EXPECT_EQ(CellAt(23, 3).bg, 0);
  EXPECT_EQ(CellAt(23, 2).fg, 7);
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(console.CurrentForeground(), 8);
  EXPECT_EQ(console.CurrentBackground(), 0);
  EXPECT_FALSE(program.state.helpShown);
  // Forty pauses, each lasting at least to the next timer tick.
  EXPECT_GE(clock.Seconds() - before, 40 * 0.01);
}

// Keeps the two banner strips each time the screen is shown, that is on every slice
// of the pauses between the animation steps.
class StripRecorder : public screen::Display {
 public:
  void Present(const screen::Console& console) override {
    Frame frame{console.Text(7, 10, 30), console.Text(8, 40, 30)};
    for (int i = 0; i < 30; ++i) {
      const screen::Cell& a = console.At(7, 10 + i);
      const screen::Cell& b = console.At(8, 40 + i);
      frame.coloursRight = frame.coloursRight && a.fg == 11 && a.bg == 1 && b.fg == 11 && b.bg == 0;
    }
    if (frames.empty() || frames.back().row7 != frame.row7 || frames.back().row8 != frame.row8)
      frames.push_back(frame);
  }
  struct Frame {
    std::string row7, row8;
    bool coloursRight = true;
  };
  std::vector<Frame> frames;
};

// The word stands still for the first eleven steps, then each step writes one
// character fewer from column 10 (and 40), so the word slides left and vanishes.
TEST_F(TitleScreen, BannerWordSlidesLeftOneCharacterAStep) {
  StripRecorder recorder;
  Attach(&recorder);
  program.state.helpShown = false;
  ShowTitleScreen(program.state);
  // Step n (40 down to 1) writes the last n characters; the cells after a shorter
  // write keep the blank that ended the previous one. Steps that change nothing on
  // the screen (n 40 to 30, and n 1 after 2, both all blank) show as one frame.
  const std::string word = kBannerWord;
  std::vector<std::string> expected;
  for (int n = 40; n >= 1; --n) {
    const size_t shown = static_cast<size_t>(std::min(n, 30));
    std::string strip = word.substr(30 - shown) + std::string(30 - shown, ' ');
    if (expected.empty() || expected.back() != strip) expected.push_back(strip);
  }
  ASSERT_EQ(expected.size(), 29u);
  ASSERT_EQ(recorder.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i);
    EXPECT_EQ(recorder.frames[i].row7, expected[i]);
    EXPECT_EQ(recorder.frames[i].row8, expected[i]);
    EXPECT_TRUE(recorder.frames[i].coloursRight);
  }
}

TEST_F(TitleScreen, ShortFormOverTheHelpPanel) {
  Scribble();
  program.state.helpShown = true;
  double before = clock.Seconds();
  ShowTitleScreen(program.state);
  ExpectHeader();
  // No banner: the strips hold the blanks of the band and of row 8.
  EXPECT_EQ(CellAt(7, 10).fg, 14);
  EXPECT_EQ(CellAt(7, 10).bg, 1);
  EXPECT_EQ(CellAt(8, 40).fg, 7);
  for (int row = 10; row <= 25; ++row) {
    EXPECT_EQ(Row(row), std::string(80, '.')) << row;
    EXPECT_EQ(CellAt(row, 1).fg, 5);
  }
  EXPECT_FALSE(program.state.helpShown);
  EXPECT_EQ(console.CurrentForeground(), 8);
  EXPECT_EQ(console.CurrentBackground(), 0);
  EXPECT_EQ(clock.Seconds(), before);
}

TEST_F(TitleScreen, LogoCharacterIsChosenFromTheTimeOfDay) {
  std::set<unsigned char> seen;
  for (int i = 0; i < 12; ++i) {
    clock.Set(30000.0 + i * 61.7);
    program.state.helpShown = true;
    ShowTitleScreen(program.state);
    seen.insert(ExpectHeader());
  }
  EXPECT_GT(seen.size(), 3u);
  // The same tick gives the same character.
  clock.Set(50000.0);
  program.state.helpShown = true;
  ShowTitleScreen(program.state);
  unsigned char first = ExpectHeader();
  clock.Set(50000.0);
  program.state.helpShown = true;
  ShowTitleScreen(program.state);
  EXPECT_EQ(ExpectHeader(), first);
}

}  // namespace
}  // namespace quamo::shell
