/*
 * Paints the header in layers, blank rows first and logo cells over them, so the order matters.
 * RunState::helpShown picks the path: when set, only rows 1 to 9 are repainted and the flag is
 * cleared; otherwise the whole screen is cleared first and the banner and title line follow. The
 * cursor is left hidden.
 */
#include "shell/TitleScreen.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/Numbers.h"
#include "runtime/Random.h"
#include "screen/Colours.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"
#include "shell/Program.h"
#include "shell/TitleScreenArt.h"

namespace quamo::shell {

namespace {

constexpr int kAnimationSteps = 40;
constexpr int kTitleRow = 23;

}  // namespace

void ShowTitleScreen(RunState& state) {
  using namespace screen::colour;
  screen::Console& con = screen::Con();

  con.Color(kGrey, kBlack);
  if (!state.helpShown) con.Cls();
  con.ShowCursor(false);
  const std::string blankRow(80, ' ');
  con.Locate(8, 1);
  con.PrintLine(blankRow);
  con.Locate(9, 1);
  con.PrintLine(blankRow);

  con.Color(kYellow, kBrightBlue);
  for (int row = 1; row <= 7; ++row) {
    con.Locate(row, 1);
    con.PrintLine(blankRow);
  }

  // A byte from 174 to 223, through its unsigned value: 174 and above do not fit a char.
  const char logoChar = static_cast<char>(
      static_cast<unsigned char>(std::floor(runtime::RandomFromTimeOfDay() * 50 + 174)));
  const std::string cell(1, logoChar);
  for (const LogoPair* pair = kLogo; pair->row != 0; ++pair) {
    int column = pair->column + 3;
    con.Color(pair->row > 4 ? kBrightRed : kYellow, kBrightBlue);
    con.Locate(pair->row, column);
    con.PrintLine(cell);
    con.Locate(pair->row, column + 1);
    con.PrintLine(cell);
  }

  if (state.helpShown) {
    state.helpShown = false;
  } else {
    const std::string word(kBannerWord);
    // The word has 30 characters, so steps 40 to 30 show it standing still; from 29 on each tail
    // loses one more character on the left. The two blanks at its end wipe the letter the step
    // before left there, and the last step prints just a blank.
    for (int n = kAnimationSteps; n >= 1; --n) {
      std::string tail = n >= static_cast<int>(word.size()) ? word : word.substr(word.size() - n);
      con.Color(kBrightCyan, kBrightBlue);
      con.Locate(7, 10);
      con.PrintLine(tail);
      con.Color(kBrightCyan, kBlack);
      con.Locate(8, 40);
      con.PrintLine(tail);
      // The pause of one step is the single-precision 0.01 as the original timing had it.
      screen::Pause(static_cast<double>(0.01f));
    }
    const std::string title(kTitleLine);
    // The title's 74 characters give 40 - 37, so it starts in column 3.
    con.Locate(
        kTitleRow,
        static_cast<int>(runtime::RoundHalfEven(40 - static_cast<double>(title.size()) * 0.5)));
    con.PrintLine(title);
  }

  con.Color(kDarkGrey, kBlack);
}

}  // namespace quamo::shell
