/*
 * Edits the eight address lines on the envelope picture, from loading them to saving them and
 * renewing the bar code. Each pass of the loop marks one line, hands it to EditLine and lets the
 * key that comes back choose the next. A pass that Esc does not end closes with ++line, so keys
 * that move up correct the counter beforehand. The edits stay in memory until the loop is left.
 */
#include "address/AddressBlockEditor.h"

#include <algorithm>

#include "address/AddressFile.h"
#include "address/HelpPanel.h"
#include "address/LineEditor.h"
#include "print/barcode/ZipCode.h"
#include "screen/Devices.h"
#include "screen/Keyboard.h"
#include "screen/Toolkit.h"
#include "shell/ProgramState.h"
#include "shell/TitleScreen.h"

namespace quamo::address {

namespace {

constexpr int16_t kFieldLength = 40;
constexpr double kResultPause = 0.5;

constexpr int16_t kEscKey = 27;
constexpr int16_t kUpKey = screen::scan::kUp, kDownKey = screen::scan::kDown;
constexpr int16_t kF1Key = screen::scan::kF1, kF2Key = screen::scan::kF2;
constexpr int16_t kF10Key = screen::scan::kF10;

}  // namespace

void EditAddressBlock(int16_t startLine, int16_t returnRow, int16_t returnColumn,
                      int16_t mailingRow, int16_t mailingColumn, const std::string& fileName,
                      std::string& barcode) {
  screen::Console& con = screen::Con();
  shell::RunState& state = shell::State();

  // The panel the main menu left on screen shows the editor keys from now on.
  if (state.helpShown) {
    state.helpForMenu = false;
    ShowHelpPanel();
  }

  AddressLines lines = LoadAddressFile(fileName);

  int line = std::clamp<int>(startLine, 1, 8);
  // These three outlive a pass, so the cursor position and insert mode carry over from one line to
  // the next.
  int16_t lastKey = 0;
  int16_t cursorPos = 0;
  bool insertMode = false;
  do {
    // The marker stands on the line's own row, in the column of its block.
    int markerRow = line <= 4 ? returnRow + line - 1 : mailingRow + line - 5;
    int markerColumn = line <= 4 ? returnColumn : mailingColumn;

    con.Color(17, 7);
    con.Locate(markerRow, markerColumn);
    con.Print(">");
    con.Color(1, 7);
    EditLine(static_cast<int16_t>(markerRow), static_cast<int16_t>(markerColumn + 1),
             static_cast<int16_t>(markerColumn + 41), lines[static_cast<size_t>(line - 1)], "",
             kFieldLength, lastKey, cursorPos, insertMode);
    con.Color(1, 7);
    con.Locate(markerRow, markerColumn);
    con.Print(" ");

    // The tests follow one another; every one whose condition holds is carried out.
    if (lastKey == kUpKey) {
      if (line == 1) line = 2;
      if (line == 5) cursorPos = 1;
      line -= 2;
    }
    if (lastKey == kDownKey && line == 4) cursorPos = 1;
    if (lastKey == kF1Key) {
      if (state.helpShown)
        shell::ShowTitleScreen();
      else
        ShowHelpPanel();
      if (line > 1) --line;
    }
    if (lastKey >= kF2Key && lastKey <= kF10Key) ShowInfoScreen();
    // Has to come before the break, which would lead on to the save.
    if (lastKey == kEscKey && line == 1) shell::ExitProgram();
    if (lastKey == kEscKey) break;
    ++line;
  } while (line < 9);

  con.ShowCursor(false);
  // The save comes first because ExtractZipCode is given the file's name, not the edited lines.
  SaveAddressFile(fileName, lines);
  print::barcode::ExtractZipCode(barcode, fileName);
  screen::Pause(kResultPause);
}

}  // namespace quamo::address
