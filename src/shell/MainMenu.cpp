/*
 * Draws the envelope picture and the menu over it, then reads one key and leaves it in the run
 * state for the main loop to act on. Nothing is carried out here apart from showing help: digits
 * are turned into the letters of the loop's action table, so both ways of choosing end in the same
 * action. The picture reads the address file anew each time, so it shows what the editor last
 * saved.
 */
#include "shell/MainMenu.h"

#include <memory>

#include "address/AddressFile.h"
#include "print/Envelopes.h"
#include "runtime/Cp437.h"
#include "runtime/Numbers.h"
#include "screen/Colours.h"
#include "screen/Keys.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"
#include "shell/HelpPanel.h"
#include "shell/MainLoop.h"

namespace quamo::shell {

using screen::Con;
using namespace screen::colour;

void EnvelopeFrame(const print::PrintSettings& settings) {
  screen::Console& con = Con();
  con.Color(kBlack, kGrey);
  // The grey rows wipe the old picture and must precede the boxes and texts laid over them.
  for (int row = 10; row <= 22; ++row) {
    con.Locate(row, 1);
    con.PrintLine(std::string(80, ' '));
  }
  screen::DrawShadowBox(11, 21, 6, 76, kBlack);
  con.Color(kBlue, kGrey);
  screen::DrawShadowBox(12, 15, 66, 72, kGrey);
  con.Locate(13, 67);
  con.PrintLine("29\x9B");
  con.Color(kBlue, kGrey);
  ShowAddressBlocks(12, 9, 16, 32, settings.addressFileName);
  con.Color(kDarkGrey, kBlack);
  con.Locate(21, 9);
  con.PrintLine("F1=HELP");
  con.Locate(21, 50);
  const std::string label = "Address File=";
  // The cells left for the name from column 50 on: with 80 columns, 80 - 50 + 1 - 13 = 18.
  const int nameCells = screen::kColumns - 50 + 1 - static_cast<int>(label.size());
  con.Print(label);
  screen::PrintByItsEnd(runtime::cp437::NameGlyphs(settings.addressFileName), nameCells);
  con.PrintLine("");
}

void ShowAddressBlocks(int r1, int c1, int r2, int c2, const std::string& fileName) {
  screen::Console& con = Con();
  const address::AddressLines lines = address::LoadAddressFile(runtime::Files(), fileName).lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < 4)
      con.Locate(r1++, c1);
    else
      con.Locate(r2++, c2);
    // Shown in full up to the row's last cell and no further: a longer line would wrap
    // over the lines below it, the frame and the status line.
    const size_t room = static_cast<size_t>(screen::kColumns - con.CursorColumn() + 1);
    // In column 32 of 80 the room is 80 - 32 + 1 = 49 characters. A shorter or empty line passes
    // through substr unchanged.
    con.PrintWithinScreen(std::string_view(lines[i]).substr(0, room), true);
  }
}

void MainMenuScreen(Program& program) {
  const print::PrintSettings& s = program.settings;
  RunState& state = program.state;
  std::string& menuChoice = state.menuChoice;
  screen::Console& con = Con();
  // The editor may have left its own form of the panel up, so it is redrawn with the menu's text.
  if (state.helpShown) ShowHelpPanel(state, HelpForm::Menu);
  con.Color(kWhite, kRed);
  screen::DrawShadowBox(11, 19, 8, 72, kBlack);
  con.Color(kWhite, kRed);

  auto label = [&](int row, int column, const char* text) {
    con.Locate(row, column);
    screen::WriteHotLabel(text);
  };
  label(12, 11, "(0) Print the envelope");
  label(13, 11, "(1) Typeface   = ");
  con.PrintLine(s.typeface);
  label(14, 11, "(2) Font Sizes = ");
  con.PrintLine(s.returnPointSize + "pt & " + s.mailingPointSize + "pt");
  label(15, 11, "(3) Envelope   = ");
  con.PrintLine(print::EnvelopeOf(s.envelopeType).menuName);
  label(16, 11, "(4) Copies     = ");
  con.PrintLine(s.copies);
  label(12, 40, "(5) Return address  (edit)");
  label(13, 40, "(6) Mailing address (edit)");
  label(14, 40, "(7) Output");
  // A name under five characters gets a blank in front: "LPT1" does, "QUAMO.PRT" does not.
  con.PrintLine("= HP LJIII:" + std::string(s.outputDevice.size() < 5 ? " " : "") + s.outputDevice);
  label(15, 40, "(8) Barcode ");
  const std::string& barcode = s.barcode;
  // The last character is the check digit, so "123455" is shown as "12345 check 5". The test for
  // an empty string keeps size() - 1 from wrapping around.
  std::string digits = barcode.empty() ? "" : barcode.substr(0, barcode.size() - 1);
  std::string check = barcode.empty() ? "" : barcode.substr(barcode.size() - 1);
  con.PrintLine(digits + " check " + check);
  label(16, 40, "(9) eXit without printing");

  con.Color(kYellow, kRed);
  con.Locate(17, 11);
  con.PrintLine("ENTER YOUR CHOICE (0) :");
  con.Locate(17, 35);
  con.ShowCursor(false);
  con.Color(kBlink + kYellow, kRed);
  con.PrintLine("\xDB");
  con.Color(kWhite, kRed);

  menuChoice = screen::WaitKey();
  // Enter stands for the 0 offered in the prompt. Since 0 is not above zero, it skips the
  // translation below and reaches the action table as '0', while "5" becomes "R".
  if (menuChoice == "\r") menuChoice = "0";
  double value = runtime::NumericValue(menuChoice);
  if (value > 0) {
    const long long n = runtime::RoundHalfEven(value);
    if (const char letter = n >= 1 && n <= 9 ? MenuLetterOf(static_cast<int>(n)) : 0)
      menuChoice = std::string(1, letter);
  }
  // A function key comes as more than one character with its scan code last. The string stays that
  // long, so the main loop finds no action and shows the menu again.
  if (menuChoice.size() > 1 && static_cast<unsigned char>(menuChoice.back()) == screen::scan::kF1)
    ShowHelpPanel(state, HelpForm::Menu);
  con.Locate(17, 35);
  con.ShowCursor(false);
  // Blanks out the blinking block at the same cell, now that a key has been read.
  con.PrintLine(" ");
}

}  // namespace quamo::shell
