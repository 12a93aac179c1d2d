/*
 * Draws the box over the current screen, then blocks for one key and stores it unjudged, leaving
 * what it means to the caller.
 */
#include "shell/ReadyBox.h"

#include "screen/Colours.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"

namespace quamo::shell {

void ReadyToPrintScreen(Program& program) {
  using namespace screen::colour;
  screen::Console& con = screen::Con();
  con.Color(kWhite, kMagenta);
  screen::DrawShadowBox(10, 15, 32, 64, kBlack);
  con.Color(kWhite, kMagenta);
  con.Locate(11, 34);
  con.PrintLine("   PLACE ENVELOPE FACE-UP");
  con.Locate(12, 34);
  con.PrintLine("    FLAP AWAY FROM PANEL");
  con.Color(kYellow, kMagenta);
  con.Locate(13, 34);
  // With the <, the code page 437 line glyphs C4 and D9 draw an Enter arrow.
  con.PrintLine("<\xC4\xD9 TO PRINT " + program.settings.copies + " ENVELOPE(S)");
  con.Color(kWhite, kMagenta);
  program.state.menuChoice = screen::WaitKey();
}

}  // namespace quamo::shell
