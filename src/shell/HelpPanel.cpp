/*
 * Paints the top nine rows of the screen, either with the help panel or with the banner, from
 * fixed tables of code page 437 text. The tables are padded with blanks to the right edge, so a
 * new picture covers the old one without clearing first. The panel records in the run state that
 * it is up; the editor reads that flag to choose what F1 does, and the menu reads it to redraw the
 * panel in its own form.
 */
#include "shell/HelpPanel.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/Random.h"
#include "screen/Colours.h"
#include "screen/Platform.h"

namespace quamo::shell {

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

// Both forms have the same widths, so one replaces the other completely: a key row has 46
// characters and fills columns 35 to 80, a note has 49 and fills columns 32 to 80. A shorter text
// would leave the end of the previous one standing.
struct Variant {
  const char* keys[6];   // rows 1 to 6 from column 35
  const char* notes[2];  // rows 7 and 8 from column 32
};

// The blank first key row is needed too: it clears row 1 to the right of the heading.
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

void PrintAt(int row, int column, const std::string& text) {
  // Print adds no line end, so the cursor is not sent to the next row between the pieces of the
  // panel.
  screen::Console& con = screen::Con();
  con.Locate(row, column);
  con.Print(text);
}

}  // namespace

void ShowHelpPanel(RunState& state, HelpForm form) {
  using namespace screen::colour;
  screen::Console& con = screen::Con();
  const Variant& variant = form == HelpForm::Menu ? kMenuHelp : kEditorHelp;

  // Sets the background for the whole panel; the later calls change the foreground alone.
  con.Color(kBrightRed, kBlack);
  PrintAt(1, 1, std::string(34, ' '));
  for (int i = 0; i < 5; ++i) PrintAt(2 + i, 1, kHeading[i]);
  con.Foreground(kBlue);
  // The bar is drawn before the notes because they overlap: it reaches column 32, where the first
  // blank of the note then covers its last cell. The blanks of row 8 are overwritten from the same
  // column.
  PrintAt(7, 1, std::string(32, '\xDB'));
  PrintAt(8, 1, std::string(34, ' '));
  con.Foreground(kYellow);
  for (int i = 0; i < 6; ++i) PrintAt(1 + i, 35, variant.keys[i]);
  con.Foreground(kWhite);
  PrintAt(7, 32, variant.notes[0]);
  PrintAt(8, 32, variant.notes[1]);
  PrintAt(9, 1, std::string(80, ' '));
  // Set on each call, also when the panel merely changes form.
  state.helpShown = true;
}

void ShowInfoScreen() {
  screen::Console& con = screen::Con();
  // One of the bright colours from bright blue to yellow.
  int colour = static_cast<int>(std::floor(runtime::RandomFromTimeOfDay() * 6 + 9));
  // A random value of 0.5 gives floor(0.5 * 6 + 9) = 12. The help flag is left alone, so if the
  // panel was up, the next menu screen draws it back over the banner.
  con.Color(colour, screen::colour::kBlack);
  con.Locate(1, 1);
  for (const char* row : kBanner) con.PrintLine(row);
}

}  // namespace quamo::shell
