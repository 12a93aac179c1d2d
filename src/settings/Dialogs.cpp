/*
 * Shows boxes in which the user sets the typeface, the two point sizes, the envelope or the output
 * device, and writes the result into the caller's variables. The three menus turn a key into a
 * number, leave the variable alone on Esc, and show the choice for a second before returning.
 * EditPointSizes() instead cycles through two line-editor fields and a confirming key; each size
 * is stored as its field is left, so Esc does not undo it.
 */
#include "settings/Dialogs.h"

#include "print/Envelopes.h"
#include "runtime/Numbers.h"
#include "screen/Colours.h"
#include "screen/Keys.h"
#include "screen/LineEditor.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"

namespace quamo::settings {

using namespace screen::colour;
using screen::IsKey;
using screen::ascii::kEnter;
using screen::ascii::kEsc;

namespace {

constexpr double kShowChoiceSeconds = 1.0;
constexpr const char* kDigits = "0123456789";

// The number a key stands for: a digit key its value, every other key 0.
long long KeyNumber(const std::string& key) {
  return runtime::RoundHalfEven(runtime::NumericValue(key));
}

void PrintLineAt(int row, int column, const std::string& text) {
  screen::Console& con = screen::Con();
  con.Locate(row, column);
  con.PrintLine(text);
}

}  // namespace

void ChooseTypeface(std::string& typeface) {
  screen::Console& con = screen::Con();
  con.Color(kWhite, kBlue);
  screen::DrawShadowBox(13, 19, 18, 65, kBlack);
  // Drawing the box left the shadow's black as the background, so the colours are set again before
  // the labels.
  con.Color(kWhite, kBlue);
  con.Locate(14, 22);
  screen::WriteHotLabel("(1) = Universe (sans serifs)");
  con.Locate(15, 22);
  screen::WriteHotLabel("(2) = cg Times (sefifs)");
  con.Color(kYellow, kBlue);
  PrintLineAt(17, 22, "TYPE OF FONT (2) : ");
  long long n = 0;
  for (;;) {
    std::string key = screen::WaitKey();
    // The letters shown in yellow in the labels stand for their digits.
    if (IsKey(key, 'U') || IsKey(key, 'u')) key = "1";
    if (IsKey(key, 'T') || IsKey(key, 't')) key = "2";
    if (IsKey(key, kEsc)) return;
    n = KeyNumber(key);
    // Enter, like other keys without a number, takes the default 2 shown in the prompt; digits 3
    // to 9 keep the loop waiting.
    if (n == 0) n = 2;
    if (n == 1 || n == 2) break;
  }
  typeface = n == 1 ? "UNIVERSE" : "CG TIMES";
  // The prompt is 19 characters long from column 22, so the answer starts at column 41.
  PrintLineAt(17, 41, typeface);
  screen::Pause(kShowChoiceSeconds);
}

void EditPointSizes(std::string& returnPointSize, std::string& mailingPointSize) {
  screen::Console& con = screen::Con();
  // Shared by both fields and kept across restarts of the cycle.
  int16_t lastKey = 0;
  int16_t cursorPos = 0;
  bool insertMode = false;
  auto edit = [&](int16_t row, std::string& size) {
    // The edit works on a copy, so a refused entry leaves the stored size untouched.
    std::string text = size.substr(0, 2);
    // Digits only; an empty or zero size would print nothing and divide by zero in
    // the line spacing, so it keeps the size it had.
    screen::EditLine(row, 53, 55, text, kDigits, 2, lastKey, cursorPos, insertMode);
    if (runtime::NumericValue(text) != 0) size = text;
    con.Color(kBlue, kGrey);
    // Shows the stored size again, since after a blank or zero entry the field still holds what
    // was typed.
    PrintLineAt(row, 53, size);
  };

  con.Color(kBlack, kGrey);
  screen::DrawShadowBox(11, 17, 14, 65, kBlack);
  for (;;) {
    con.Color(kBlack, kGrey);
    PrintLineAt(12, 18, "Return Address Point Size\xF8  (6-22)");
    PrintLineAt(13, 18, "Mailing Address Point Size\xF8 (8-34)");
    PrintLineAt(12, 56, "pts");
    PrintLineAt(13, 56, "pts");
    PrintLineAt(15, 52,
                "\xF8"
                "72pts = 1\"");
    con.Color(kBlue, kGrey);
    PrintLineAt(12, 53, returnPointSize);
    PrintLineAt(13, 53, mailingPointSize);
    con.Color(kYellow, kGrey);
    PrintLineAt(15, 18, "Font Size Correct (Y) : ");
    con.Color(kBlue, kGrey);

    edit(12, returnPointSize);
    // Esc leaves directly from the first field only. From the second, every ending but Up goes on
    // to the confirmation, including a digit typed in the last position, which arrives as
    // kTypedPastEnd.
    if (lastKey == kEsc) return;
    edit(13, mailingPointSize);
    if (lastKey == screen::scan::kUp) continue;

    con.Color(kBlink + kYellow, kGrey);
    con.Locate(15, 42);
    // The line editor turned the cursor on; here the blinking block marks the place instead.
    con.ShowCursor(false);
    con.PrintLine("\xDB");
    con.Color(kBlack, kGrey);
    std::string key = screen::WaitKey();
    if (IsKey(key, kEnter) || IsKey(key, kEsc) || IsKey(key, 'Y') || IsKey(key, 'y')) return;
    // Any other key refuses the sizes: the block is wiped and the cycle restarts at the first
    // field.
    PrintLineAt(15, 42, " ");
  }
}

void ChooseEnvelope(int16_t& envelopeType) {
  screen::Console& con = screen::Con();
  con.Color(kWhite, kCyan);
  screen::DrawShadowBox(10, 19, 16, 68, kBlack);
  con.Color(kWhite, kCyan);
  const auto envelopes = print::Envelopes();
  // The type number picks the row: type 1 lands on row 11, the first inside the frame.
  for (const print::Envelope& e : envelopes) PrintLineAt(10 + e.type, 18, e.label);
  con.Color(kYellow, kCyan);
  PrintLineAt(17, 18, "ENVELOPE TYPE (1) : ");
  long long n = 0;
  for (;;) {
    std::string key = screen::WaitKey();
    if (IsKey(key, kEsc)) return;
    // Enter has no number of its own and would be refused below, so it is turned into the default
    // first.
    if (IsKey(key, kEnter)) key = "1";
    n = KeyNumber(key);
    // The upper limit follows the table's size, so the envelope types must run from 1 without
    // gaps.
    if (n >= 1 && n <= static_cast<long long>(envelopes.size())) break;
  }
  envelopeType = static_cast<int16_t>(n);
  PrintLineAt(17, 38, print::EnvelopeOf(envelopeType).menuName);
  screen::Pause(kShowChoiceSeconds);
}

void ChooseOutputDevice(std::string& outputDevice) {
  screen::Console& con = screen::Con();
  con.Color(kWhite, kGreen);
  screen::DrawShadowBox(12, 19, 18, 65, kBlack);
  con.Color(kWhite, kGreen);
  PrintLineAt(13, 22, "(1) = laserjet LPT1");
  PrintLineAt(14, 22, "(2) = laserjet LPT2");
  PrintLineAt(15, 22, "(3) = file QUAMO.PRT");
  con.Color(kYellow, kGreen);
  PrintLineAt(17, 22, "PRINTER (1) : ");
  std::string key = screen::WaitKey();
  if (IsKey(key, kEsc)) return;
  long long n = KeyNumber(key);
  // There is no loop here: any key but Esc settles the choice, and all except 2 and 3 give LPT1.
  outputDevice = n == 2 ? "LPT2" : n == 3 ? "QUAMO.PRT" : "LPT1";
  PrintLineAt(17, 36, outputDevice);
  screen::Pause(kShowChoiceSeconds);
}

}  // namespace quamo::settings
