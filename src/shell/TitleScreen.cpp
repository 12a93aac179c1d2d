#include "shell/TitleScreen.h"

#include <string>

#include "screen/Devices.h"
#include "shell/ProgramState.h"

namespace quamo::shell {

// A plain header until the title screen with its logo lands.
void ShowTitleScreen() {
  screen::Console& con = screen::Con();
  con.Color(7, 0);
  if (!State().helpShown) con.Cls();
  con.ShowCursor(false);
  con.Color(14, 9);
  for (int row = 1; row <= 7; ++row) {
    con.Locate(row, 1);
    con.PrintLine(std::string(80, ' '));
  }
  con.Locate(4, 37);
  con.PrintLine("QUAMO");
  State().helpShown = false;
  con.Color(8, 0);
}

}  // namespace quamo::shell
