/*
 * Fills screen rows 1 to 9 with constant text, as the help panel or as the information banner.
 * ShowHelpPanel takes its wording from helpForMenu in the shared run state and sets helpShown
 * there, while ShowInfoScreen leaves that state alone. Both draw over whatever stands in those
 * rows and do not put the former colour or cursor position back. The strings are bytes of code
 * page 437, so their padding counts one column per byte.
 */
#include "address/HelpPanel.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/Clock.h"
#include "runtime/Random.h"
#include "screen/Devices.h"
#include "shell/ProgramState.h"

namespace quamo::address {

namespace {

// clang-format off
// "HELP" in upper half blocks, rows 2 to 6.
constexpr const char* kHeading[5] = {
    "\xDF\xDF   \xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF      \xDF\xDF\xDF\xDF\xDF\xDF    ",
    "\xDF\xDF   \xDF\xDF \xDF\xDF      \xDF\xDF      \xDF\xDF   \xDF\xDF   ",
    "\xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF   \xDF\xDF      \xDF\xDF\xDF\xDF\xDF\xDF    ",
    "\xDF\xDF   \xDF\xDF \xDF\xDF      \xDF\xDF      \xDF\xDF        ",
    "\xDF\xDF   \xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF\xDF\xDF \xDF\xDF        ",
};

struct Variant {
  // Each is 46 bytes wide and so ends in column 80. The heading beside them takes columns 1 to 34.
  const char* keys[6];   // rows 1 to 6 from column 35
  // Each is 49 bytes wide, columns 32 to 80. The three leading blanks put the text in column 35,
  // in line with the keys above.
  const char* notes[2];  // rows 7 and 8 from column 32
};

constexpr Variant kEditorHelp = {
    {
        "                                              ",
        "ESC     Menu (or Exit)   INS     Ins/TypeOver ",
        "HOME    Start of Line    END     End of Line  ",
        "CTRL\xC4>  Word Right       CTRL<\xC4  Word Left    ",
        "CTRL X  Del Line         CTRL W  Del Word     ",
        "F1      Toggle Help      F10     Info         ",
    },
    {
        "   Address File Specified from Command Line ONLY ",
        "   ie: C:>QUAMO CARLOAN [Default Extension=.ADD] ",
    },
};

constexpr Variant kMenuHelp = {
    {
        "                                              ",
        "*Make your selection by choosing a number     ",
        " or a highlighted letter.                     ",
        "*Fonts and Barcode are only compatible with   ",
        " HP LaserJetIII, and IV printers.             ",
        "*Check envelope size before printing.         ",
    },
    {
        "   Place your envelope face-up with the flap     ",
        "   away from the control panel before printing.  ",
    },
};

// The program's name in single-line box characters on rows 2-7, ENVELOPES down the
// left edge, a line of text on rows 1, 8 and 9.
constexpr const char* kBanner[9] = {
    " E   quamo  \xC4  envelopes printed straight from your address file                ",
    " N           \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF    \xB3       \xB3   \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF   \xDA\xC4\xC4\xBF  \xDA\xC4\xC4\xBF   \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF        ",
    " V           \xB3       \xB3    \xB3       \xB3   \xB3       \xB3   \xB3  \xC0\xBF\xDA\xD9  \xB3   \xB3       \xB3        ",
    " E           \xB3       \xB3    \xB3       \xB3   \xB3       \xB3   \xB3   \xC0\xD9   \xB3   \xB3       \xB3        ",
    " L           \xB3    \xC4\xBF \xB3    \xB3       \xB3   \xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4   \xB3        \xB3   \xB3       \xB3        ",
    " O           \xB3     \xC0\xC4\xB4    \xB3       \xB3   \xB3       \xB3   \xB3        \xB3   \xB3       \xB3        ",
    " P           \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9\xC4   \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9   \xB3       \xB3   \xB3        \xB3   \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9        ",
    " E   Edits both addresses in place, finds the ZIP code, adds its check digit.   ",
    " S   Start it with the name of an address file:  quamo carloan                  ",
};

// clang-format on

void WriteAt(int row, int column, const std::string& text) {
  // Text is drawn in the console's current colour, so callers set that first.
  screen::Console& con = screen::Con();
  con.Locate(row, column);
  con.Print(text);
}

}  // namespace

// Nothing is cleared beforehand: the pieces together cover all 80 columns of the nine rows. A
// string made shorter would leave old screen text showing.
void ShowHelpPanel() {
  screen::Console& con = screen::Con();
  shell::RunState& state = shell::State();
  const Variant& variant = state.helpForMenu ? kMenuHelp : kEditorHelp;

  con.Color(12, 0);
  WriteAt(1, 1, std::string(34, ' '));
  for (int i = 0; i < 5; ++i) WriteAt(2 + i, 1, kHeading[i]);
  con.Foreground(1);
  // Has to come before the notes: its 32nd block is overwritten by the first blank of notes[0],
  // which leaves a bar of 31.
  WriteAt(7, 1, std::string(32, '\xDB'));
  WriteAt(8, 1, std::string(34, ' '));
  con.Foreground(14);
  for (int i = 0; i < 6; ++i) WriteAt(1 + i, 35, variant.keys[i]);
  con.Foreground(15);
  WriteAt(7, 32, variant.notes[0]);
  WriteAt(8, 32, variant.notes[1]);
  WriteAt(9, 1, std::string(80, ' '));
  state.helpShown = true;
}

void ShowInfoScreen() {
  screen::Console& con = screen::Con();
  // For a random value from 0 up to but not including 1 this gives 9 to 14: 0.5 becomes 12, 0.99
  // becomes 14.
  int colour = static_cast<int>(std::floor(runtime::RandomFromTimeOfDay() * 6 + 9));
  con.Color(colour, 0);
  con.Locate(1, 1);
  // Only the first row is positioned; the others rely on PrintLine moving to the next row.
  for (const char* row : kBanner) con.PrintLine(row);
}

}  // namespace quamo::address
