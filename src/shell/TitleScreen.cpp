#include "shell/TitleScreen.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/Clock.h"
#include "runtime/Random.h"
#include "runtime/Numbers.h"
#include "screen/Devices.h"
#include "screen/Toolkit.h"
#include "shell/ProgramState.h"
#include "shell/TitleScreenArt.h"

namespace quamo::shell {

namespace {

constexpr int kAnimationSteps = 40;
constexpr int kTitleRow = 23;

}  // namespace

void ShowTitleScreen() {
  screen::Console& con = screen::Con();
  RunState& state = State();

  con.Color(7, 0);
  if (!state.helpShown) con.Cls();
  con.ShowCursor(false);
  const std::string blankRow(80, ' ');
  con.Locate(8, 1);
  con.PrintLine(blankRow);
  con.Locate(9, 1);
  con.PrintLine(blankRow);

  con.Color(14, 9);
  for (int row = 1; row <= 7; ++row) {
    con.Locate(row, 1);
    con.PrintLine(blankRow);
  }

  const char logoChar = static_cast<char>(std::floor(runtime::RandomFromTimeOfDay() * 50 + 174));
  const std::string cell(1, logoChar);
  for (const LogoPair* pair = kLogo; pair->row != 0; ++pair) {
    int column = pair->column + 3;
    con.Color(pair->row > 4 ? 12 : 14, 9);
    con.Locate(pair->row, column);
    con.PrintLine(cell);
    con.Locate(pair->row, column + 1);
    con.PrintLine(cell);
  }

  if (state.helpShown) {
    state.helpShown = false;
  } else {
    const std::string word(kBannerWord);
    for (int n = kAnimationSteps; n >= 1; --n) {
      std::string tail = n >= static_cast<int>(word.size()) ? word : word.substr(word.size() - n);
      con.Color(11, 9);
      con.Locate(7, 10);
      con.PrintLine(tail);
      con.Color(11, 0);
      con.Locate(8, 40);
      con.PrintLine(tail);
      // The pause of one step is the single-precision 0.01 as the original timing had it.
      screen::Pause(static_cast<double>(0.01f));
    }
    const std::string title(kTitleLine);
    con.Locate(
        kTitleRow,
        static_cast<int>(runtime::RoundHalfEven(40 - static_cast<double>(title.size()) * 0.5)));
    con.PrintLine(title);
  }

  con.Color(8, 0);
}

}  // namespace quamo::shell
