#pragma once
// The console shown on the terminal through ncursesw: only the cells that changed
// are sent, the PC colours turned into the terminal's, every byte drawn as its
// code-page-437 glyph, and the cursor in place, shown or hidden and shaped.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "screen/Console.h"
#include "screen/Display.h"

namespace quamo::terminal {

class TerminalDisplay : public screen::Display {
 public:
  // Works on the curses screen already set up on `ttyFd` (the output terminal).
  explicit TerminalDisplay(int ttyFd);

  void Present(const screen::Console& console) override;

  // Takes in pending signals: throws runtime::ProgramEnd{128 + signal} after a request
  // to end, and redraws after a change of window size. True while the console is on
  // the terminal, false while the terminal is too small and shows a notice instead.
  bool ServiceSignals();
  // Redraws everything at the terminal's present size.
  void Resize();
  // Stops drawing for good and gives the cursor back its user's style.
  void Close();

  // The bytes that give the terminal back (cursor style and visibility, colours, the
  // normal screen), for a restore that cannot go through curses.
  std::string EmergencyRestoreBytes() const;

  // The cursor style (DECSCUSR number) for the PC cursor of scan lines start..stop:
  // a tall cursor (insert mode) is a block, a low one an underline, both blinking.
  static int CursorStyle(int start, int stop);
  // The PC colour 0..7 as the ANSI colour number (blue and red, cyan and brown swap).
  static int AnsiColour(int pcColour);

  // The fewest terminal rows that show the screen: its last row is blank in normal use.
  static constexpr int kMinRows = screen::kRows - 1;
  // The first console row (from 1) that a terminal of `terminalRows` rows shows: row 1, or
  // row 2 on a terminal one row short while the last row holds anything but blanks.
  static int FirstShownRow(const std::array<screen::Cell, screen::kRows * screen::kColumns>& cells,
                           int terminalRows);

 private:
  struct Frame {
    std::array<screen::Cell, screen::kRows * screen::kColumns> cells{};
    int row = 1, column = 1;
    bool cursorVisible = true;
    int cursorStart = 6, cursorStop = 7;
  };
  struct Glyph {
    wchar_t ch;
    unsigned int attr;  // A_ALTCHARSET for a line-drawing character
  };

  void Draw();
  void DrawNotice();
  void PutCell(int index, const screen::Cell& cell);
  short Pair(int fg, int bg);
  void SetCursorVisible(bool visible);
  void WriteTerminal(const std::string& bytes);

  int fd_;
  bool closed_ = false;
  bool utf8_ = false;
  bool colours16_ = false;
  bool colour_ = false;
  std::array<Glyph, 256> glyphs_{};
  std::map<int, short> pairs_;
  short nextPair_ = 1;

  Frame frame_;  // what the console last showed
  std::array<screen::Cell, screen::kRows * screen::kColumns> shown_{};  // what the terminal shows
  bool full_ = true;  // the terminal's picture is unknown: send every cell
  bool tooSmall_ = false;
  int top_ = 1;  // the console row shown on the terminal's first row
  bool noticeShown_ = false;
  int lines_ = 0, columns_ = 0;
  uint64_t version_ = 0;
  bool presented_ = false;
  int cursorShown_ = -1;  // curs_set state sent last; -1 unknown
  int style_ = 0;         // cursor style sent last; 0 none
  std::string setStyle_;  // Ss, the cursor style capability, or empty
};

}  // namespace quamo::terminal
