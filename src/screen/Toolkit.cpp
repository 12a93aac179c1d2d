/*
 * Draws framed boxes and labels on the attached console and reads keys and typed lines. Pause()
 * and WaitKey() both loop over servicing the timer event and bringing the display up to date, then
 * sleep briefly or block for a key. InputLine() takes its keys from WaitKey(), so the timer event
 * also runs while the user types.
 */
#include "screen/Toolkit.h"

#include <algorithm>
#include <cmath>

#include "runtime/Clock.h"
#include "runtime/Timer.h"
#include "screen/Colours.h"
#include "screen/Keys.h"
#include "screen/Platform.h"

namespace quamo::screen {

namespace {
// Sleep slice of Pause: short against the shortest pause (0.01 s).
constexpr double kPauseSlice = 0.002;
constexpr size_t kMaxLineInput = 255;
}  // namespace

void DrawShadowBox(int top, int bottom, int left, int right, int shadowColour) {
  Console& con = Con();
  // The frame's right side stands in column right - 2. With left 18 and right 65 the bars are in
  // columns 18 and 63, with 44 cells between them, and the shadow takes columns 64 and 65.
  int w = right - left - 3;
  std::string horizontal(static_cast<size_t>(std::max(w, 0)), '\xCD');
  std::string blanks(static_cast<size_t>(std::max(w, 0)), ' ');
  con.Locate(top, left);
  con.Print("\xC9" + horizontal + "\xBB");
  for (int r = top + 1; r <= bottom - 2; ++r) {
    con.Locate(r, left);
    con.Print("\xBA" + blanks + "\xBA");
  }
  con.Locate(bottom - 1, left);
  con.Print("\xC8" + horizontal + "\xBC");
  // The shadow comes last because it changes the background that the frame and interior are drawn
  // with.
  con.Background(shadowColour);
  for (int r = top + 1; r <= bottom; ++r) {
    con.Locate(r, right - 1);
    con.Print("  ");
  }
  con.Locate(bottom, left + 2);
  con.Print(std::string(static_cast<size_t>(std::max(right - left - 1, 0)), ' '));
}

void WriteHotLabel(std::string_view text) {
  Console& con = Con();
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    con.Foreground(u >= 65 && u <= 91 ? colour::kYellow : colour::kWhite);
    con.Print(std::string_view(&c, 1));
  }
  con.Foreground(colour::kWhite);
}

void PrintByItsEnd(const std::string& text, int cells) {
  if (cells < 1) return;
  const size_t room = static_cast<size_t>(cells);
  Console& con = Con();
  if (text.size() <= room) {
    con.Print(text);
    return;
  }
  con.PrintEllipsis(static_cast<uint8_t>(kCutMark));
  // One cell goes to the mark: with 5 cells, "ABCDEFGH" shows as the mark and "EFGH".
  con.Print(std::string_view(text).substr(text.size() - (room - 1)));
}

void Pause(double seconds) {
  float start = runtime::secondsSinceMidnight();
  for (;;) {
    runtime::ServiceTimer();
    float now = runtime::secondsSinceMidnight();
    if (runtime::SecondsBetween(start, now) >= seconds) return;
    Present();
    runtime::TheClock().Sleep(kPauseSlice);
  }
}

std::string WaitKey() {
  for (;;) {
    runtime::ServiceTimer();
    Present();
    double until = runtime::SecondsUntilTimer();
    // Rounded up, so the wait does not end just before the timer is due (0.0125 s gives 13 ms),
    // and at least 1 ms, so a timer already due does not turn the loop into a busy poll. With no
    // timer, -1 waits until a key comes.
    int timeout = until < 0 ? -1 : std::max(1, static_cast<int>(std::ceil(until * 1000.0)));
    std::string key = Keys().Read(timeout);
    if (!key.empty()) return key;
  }
}

std::string InputLine(std::string_view prompt, std::string_view allowed) {
  Console& con = Con();
  con.Print(prompt);
  const Console::Position afterPrompt = con.SavePosition();
  bool wasVisible = con.CursorVisible();
  con.ShowCursor(true);
  // Position of the first typed character, counted in cells from the top left.
  int first = (con.CursorRow() - 1) * kColumns + (con.CursorColumn() - 1);
  // With a wrap pending, the cursor still stands on the last written cell and the first typed
  // character goes into the next one.
  if (con.WrapPending()) ++first;
  // Stops one cell short of the screen's end, so the echo does not reach the bottom right cell.
  size_t room = static_cast<size_t>(std::max(kRows * kColumns - 1 - first, 0));
  size_t limit = std::min(kMaxLineInput, room);
  auto locateAt = [&](size_t index) {
    // Cells count from 0, rows and columns from 1: with 80 columns, cell 85 is row 2, column 6.
    int cell = first + static_cast<int>(index);
    con.Locate(cell / kColumns + 1, cell % kColumns + 1);
  };
  std::string text;
  for (;;) {
    std::string key = WaitKey();
    if (IsExtended(key) || key.empty()) continue;
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (c == ascii::kEnter) break;
    // 127 is the character the PC shows as a house; the terminal's Delete-as-Backspace
    // already arrives as 8.
    if (c == ascii::kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      locateAt(text.size());
      con.Print(" ");
      locateAt(text.size());
    } else if (c == ascii::kEsc) {
      locateAt(0);
      con.Print(std::string(text.size(), ' '));
      text.clear();
      locateAt(0);
    } else if (c >= 32 && c <= 254 && text.size() < limit &&
               (allowed.empty() || allowed.find(static_cast<char>(c)) != std::string_view::npos)) {
      locateAt(text.size());
      text += static_cast<char>(c);
      con.Print(std::string_view(&key[0], 1));
    }
  }
  // The line end goes from right after the last character written, so after one in
  // column 80 it moves one row only, as after any other write.
  if (text.empty()) {
    con.RestorePosition(afterPrompt);
  } else {
    // With 80 columns, a last character in cell 79 gives row 1, column 81: past the edge but still
    // on its own row.
    int last = first + static_cast<int>(text.size()) - 1;
    con.RestorePosition({last / kColumns + 1, last % kColumns + 2});
  }
  con.Print("", true);
  con.ShowCursor(wasVisible);
  return text;
}

}  // namespace quamo::screen
