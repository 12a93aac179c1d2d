#include "shell/AddressEditor.h"

#include <algorithm>

#include "address/AddressFile.h"
#include "print/barcode/ZipCode.h"
#include "screen/Colours.h"
#include "screen/Keys.h"
#include "screen/LineEditor.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"
#include "shell/HelpPanel.h"
#include "shell/TitleScreen.h"

namespace quamo::shell {

namespace {

constexpr int16_t kFieldLength = 40;
constexpr double kResultPause = 0.5;
constexpr int kResultRow = 15;
constexpr int kResultColumn = 32;

// What the line editor hands back for `text` when nothing is typed: its first 40
// characters without trailing blanks.
std::string FieldOf(const std::string& text) {
  std::string field = text.substr(0, kFieldLength);
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

}  // namespace

void ShowBarcodeResult(const std::string& barcode) {
  screen::Console& con = screen::Con();
  con.Locate(kResultRow, kResultColumn);
  con.PrintLine("===" + barcode + "===");
}

void EditAddressBlock(Program& program, int16_t startLine, int16_t returnRow, int16_t returnColumn,
                      int16_t mailingRow, int16_t mailingColumn) {
  using namespace screen::colour;
  namespace scan = screen::scan;
  constexpr int kEsc = screen::ascii::kEsc;
  screen::Console& con = screen::Con();
  RunState& state = program.state;
  const std::string& fileName = program.settings.addressFileName;

  // The panel the main menu left on screen shows the editor keys from now on.
  if (state.helpShown) ShowHelpPanel(state, HelpForm::Editor);

  address::AddressFile file = address::LoadAddressFile(runtime::Files(), fileName);
  address::AddressLines& lines = file.lines;

  int line = std::clamp<int>(startLine, 1, 8);
  int16_t lastKey = 0;
  int16_t cursorPos = 0;
  bool insertMode = false;
  do {
    // The marker stands on the line's own row, in the column of its block.
    int markerRow = line <= 4 ? returnRow + line - 1 : mailingRow + line - 5;
    int markerColumn = line <= 4 ? returnColumn : mailingColumn;

    con.Color(kBlink + kBlue, kGrey);
    con.Locate(markerRow, markerColumn);
    con.Print(">");
    con.Color(kBlue, kGrey);
    // The field holds the first 40 characters: a longer line whose field comes back as
    // it went in keeps the rest (and is never copied whole).
    std::string& text = lines[static_cast<size_t>(line - 1)];
    std::string field = text.substr(0, kFieldLength);
    screen::EditLine(static_cast<int16_t>(markerRow), static_cast<int16_t>(markerColumn + 1),
                     static_cast<int16_t>(markerColumn + 41), field, "", kFieldLength, lastKey,
                     cursorPos, insertMode);
    if (text.size() <= static_cast<size_t>(kFieldLength) || field != FieldOf(text))
      text = std::move(field);
    con.Color(kBlue, kGrey);
    con.Locate(markerRow, markerColumn);
    con.Print(" ");

    // The tests follow one another; every one whose condition holds is carried out.
    if (lastKey == scan::kUp) {
      if (line == 1) line = 2;
      if (line == 5) cursorPos = 1;
      line -= 2;
    }
    if (lastKey == scan::kDown && line == 4) cursorPos = 1;
    if (lastKey == scan::kF1) {
      if (state.helpShown)
        ShowTitleScreen(state);
      else
        ShowHelpPanel(state, HelpForm::Editor);
      if (line > 1) --line;
    }
    if (lastKey >= scan::kF2 && lastKey <= scan::kF10) ShowInfoScreen();
    if (lastKey == kEsc && line == 1) ExitProgram();
    if (lastKey == kEsc) break;
    ++line;
  } while (line < 9);

  con.ShowCursor(false);
  address::SaveAddressFile(runtime::Files(), fileName, file);
  // The lines just saved are what the file now holds.
  program.settings.barcode = print::barcode::ZipBarcode(lines, address::TextOfLines(file));
  ShowBarcodeResult(program.settings.barcode);
  screen::Pause(kResultPause);
}

}  // namespace quamo::shell
