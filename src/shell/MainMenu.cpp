#include "shell/MainMenu.h"

#include <memory>

#include "address/HelpPanel.h"
#include "runtime/Channels.h"
#include "runtime/Numbers.h"
#include "runtime/Step.h"
#include "screen/Devices.h"
#include "screen/Keyboard.h"
#include "screen/Toolkit.h"
#include "shell/ProgramState.h"

namespace quamo::shell {

using screen::Con;

void EnvelopeFrame() {
  screen::Console& con = Con();
  con.Color(0, 7);
  for (int row = 10; row <= 22; ++row) {
    con.Locate(row, 1);
    con.PrintLine(std::string(80, ' '));
  }
  screen::DrawShadowBox(11, 21, 6, 76, 0);
  con.Color(1, 7);
  screen::DrawShadowBox(12, 15, 66, 72, 7);
  con.Locate(13, 67);
  con.PrintLine("29\x9B");
  con.Color(1, 7);
  ShowAddressBlocks(12, 9, 16, 32, Settings().addressFileName);
  con.Color(8, 0);
  con.Locate(21, 9);
  con.PrintLine("F1=HELP");
  con.Locate(21, 50);
  con.PrintLine("Address File=" + Settings().addressFileName);
}

void ShowAddressBlocks(int r1, int c1, int r2, int c2, const std::string& fileName) {
  constexpr const char* kModule = "SHELL";
  constexpr const char* kPlace = "ShowAddressBlocks";
  screen::Console& con = Con();
  std::unique_ptr<runtime::InputChannel> in =
      runtime::Step(kModule, kPlace, [&] { return runtime::Files().OpenInput(fileName); });
  for (int i = 1; i < 9; ++i) {
    if (runtime::Step(kModule, kPlace, [&] { return in->AtEnd(); })) break;
    std::string line = runtime::Step(kModule, kPlace, [&] { return in->ReadLine(); });
    if (i <= 4)
      con.Locate(r1++, c1);
    else
      con.Locate(r2++, c2);
    con.PrintLine(line);
  }
  runtime::Step(kModule, kPlace, [&] { in->Close(); });
}

void MainMenuScreen(const std::string& typeface, const std::string& envelopeName,
                    const std::string& outputDevice, const std::string& returnPointSize,
                    const std::string& mailingPointSize, std::string& menuChoice,
                    const std::string& barcode) {
  RunState& state = State();
  screen::Console& con = Con();
  if (state.helpShown) {
    state.helpForMenu = true;
    address::ShowHelpPanel();
  }
  con.Color(15, 4);
  screen::DrawShadowBox(11, 19, 8, 72, 0);
  con.Color(15, 4);

  auto label = [&](int row, int column, const char* text) {
    con.Locate(row, column);
    screen::WriteHotLabel(text);
  };
  label(12, 11, "(0) Print the envelope");
  label(13, 11, "(1) Typeface   = ");
  con.PrintLine(typeface);
  label(14, 11, "(2) Font Sizes = ");
  con.PrintLine(returnPointSize + "pt & " + mailingPointSize + "pt");
  label(15, 11, "(3) Envelope   = ");
  con.PrintLine(envelopeName);
  label(16, 11, "(4) Copies     = ");
  con.PrintLine(Settings().copies);
  label(12, 40, "(5) Return address  (edit)");
  label(13, 40, "(6) Mailing address (edit)");
  label(14, 40, "(7) Output");
  con.PrintLine("= HP LJIII:" + std::string(outputDevice.size() < 5 ? " " : "") + outputDevice);
  label(15, 40, "(8) Barcode ");
  std::string digits = barcode.empty() ? "" : barcode.substr(0, barcode.size() - 1);
  std::string check = barcode.empty() ? "" : barcode.substr(barcode.size() - 1);
  con.PrintLine(digits + " check " + check);
  label(16, 40, "(9) eXit without printing");

  con.Color(14, 4);
  con.Locate(17, 11);
  con.PrintLine("ENTER YOUR CHOICE (0) :");
  con.Locate(17, 35);
  con.ShowCursor(false);
  con.Color(30, 4);
  con.PrintLine("\xDB");
  con.Color(15, 4);

  menuChoice = screen::WaitKey();
  if (menuChoice == "\r") menuChoice = "0";
  double value = runtime::NumericValue(menuChoice);
  if (value > 0) {
    long long n = runtime::RoundHalfEven(value);
    static const std::string kLetters = "TFECRMOBX";
    if (n >= 1 && n <= 9) menuChoice = kLetters.substr(static_cast<size_t>(n - 1), 1);
  }
  if (menuChoice.size() > 1 && static_cast<unsigned char>(menuChoice.back()) == 59) {
    state.helpForMenu = true;
    address::ShowHelpPanel();
  }
  con.Locate(17, 35);
  con.ShowCursor(false);
  con.PrintLine(" ");
}

}  // namespace quamo::shell
