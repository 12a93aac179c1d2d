#include "terminal/TerminalDisplay.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "runtime/Cp437.h"
#include "terminal/TerminalSignals.h"

namespace quamo::terminal {

using namespace screen;

namespace {

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// Terminfo strings may carry padding ("$<5>"), which only tputs understands.
std::string WithoutPadding(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      size_t end = s.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool ShowsAsOneCell(char32_t cp) {
  char mb[MB_LEN_MAX];
  std::mbstate_t state{};
  if (std::wcrtomb(mb, static_cast<wchar_t>(cp), &state) == static_cast<size_t>(-1)) return false;
  return ::wcwidth(static_cast<wchar_t>(cp)) == 1;
}

}  // namespace

TerminalDisplay::TerminalDisplay(int ttyFd) : fd_(ttyFd) {
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    char32_t cp = runtime::cp437::ToUnicode(byte);
    char line = runtime::cp437::LineDrawingCode(byte);
    Glyph& g = glyphs_[static_cast<size_t>(b)];
    if (!utf8_ && line != 0) {
      // The terminal's line-drawing set; curses falls back to + - | without one.
      chtype acs = NCURSES_ACS(line);
      g = {static_cast<wchar_t>(acs & A_CHARTEXT), static_cast<unsigned>(acs & A_ATTRIBUTES)};
    } else if (ShowsAsOneCell(cp)) {
      g = {static_cast<wchar_t>(cp), 0};
    } else {
      g = {static_cast<wchar_t>(runtime::cp437::AsciiFallback(byte)), 0};
    }
  }
  colour_ = has_colors() && start_color() == OK;
  // The terminal's own colours stay those of pair 0, so that the attribute reset after
  // each update costs nothing more; every PC colour, light grey on black too, is drawn
  // with a pair of its own.
  if (colour_) use_default_colors();
  colours16_ = colour_ && COLORS >= 16;
  setStyle_ = WithoutPadding(Capability("Ss"));
  lines_ = LINES;
  columns_ = COLS;
  tooSmall_ = lines_ < kMinRows || columns_ < kColumns;
}

int TerminalDisplay::FirstShownRow(const std::array<Cell, kRows * kColumns>& cells,
                                   int terminalRows) {
  if (terminalRows >= kRows) return 1;
  for (int c = 0; c < kColumns; ++c) {
    const Cell& cell = cells[static_cast<size_t>((kRows - 1) * kColumns + c)];
    bool showsNothing = cell.ch == ' ' || cell.ch == 0 || cell.ch == 255;
    if (!showsNothing || (cell.bg & 7) != 0) return 2;
  }
  return 1;
}

int TerminalDisplay::AnsiColour(int pcColour) {
  static constexpr int kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kAnsi[pcColour & 7];
}

int TerminalDisplay::CursorStyle(int start, int stop) {
  constexpr int kBlinkingBlock = 1, kBlinkingUnderline = 3;
  return stop - start + 1 >= 4 ? kBlinkingBlock : kBlinkingUnderline;
}

short TerminalDisplay::Pair(int fg, int bg) {
  int key = fg * 8 + bg;
  auto it = pairs_.find(key);
  if (it != pairs_.end()) return it->second;
  if (nextPair_ >= COLOR_PAIRS) return 0;  // more colour pairs than the terminal has
  short pair = nextPair_++;
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs_[key] = pair;
  return pair;
}

void TerminalDisplay::PutCell(int index, const Cell& cell) {
  const Glyph ellipsis{utf8_ ? L'\u2026' : L'<', 0};
  const Glyph& g = cell.ellipsis ? ellipsis : glyphs_[cell.ch];
  attr_t attr = g.attr;
  short pair = 0;
  if (colour_) {
    int fg = AnsiColour(cell.fg);
    if (cell.fg & 8) {
      if (colours16_)
        fg += 8;
      else
        attr |= A_BOLD;
    }
    pair = Pair(fg, AnsiColour(cell.bg));
  } else {
    if ((cell.bg & 7) != 0) attr |= A_REVERSE;
    if (cell.fg & 8) attr |= A_BOLD;
  }
  if (cell.blink) attr |= A_BLINK;
  wchar_t text[2] = {g.ch, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attr, pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot move on) but is drawn.
  mvwadd_wch(stdscr, index / kColumns - (top_ - 1), index % kColumns, &cc);
}

void TerminalDisplay::SetCursorVisible(bool visible) {
  int want = visible ? 1 : 0;
  if (cursorShown_ == want) return;
  if (curs_set(want) != ERR || cursorShown_ < 0) cursorShown_ = want;
}

void TerminalDisplay::WriteTerminal(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return;  // the terminal is gone; the input side will notice
  }
}

void TerminalDisplay::Present(const Console& console) {
  if (closed_) return;
  ServiceSignals();
  if (presented_ && console.Version() == version_) return;
  presented_ = true;
  version_ = console.Version();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      frame_.cells[static_cast<size_t>((r - 1) * kColumns + c - 1)] = console.At(r, c);
  frame_.row = console.CursorRow();
  frame_.column = console.CursorColumn();
  frame_.cursorVisible = console.CursorVisible();
  frame_.cursorStart = console.CursorStart();
  frame_.cursorStop = console.CursorStop();
  Draw();
}

bool TerminalDisplay::ServiceSignals() {
  signals::ThrowIfEndRequested();
  if (signals::TakeResume() && !closed_) {
    // Continued after a stop that gave the terminal back (the normal screen, the user's
    // cursor): full-screen mode is entered once more, which saves the cursor where the
    // shell left it, so that the end puts the prompt below what the shell showed
    // meanwhile. Every cell, the cursor and its style are sent anew.
    WriteTerminal(WithoutPadding(Capability("smcup")));
    curs_set(1);  // the restore showed the cursor
    cursorShown_ = 1;
    style_ = 0;
    Resize();
  } else if (signals::TakeResize() && !closed_) {
    Resize();
  }
  return !tooSmall_;
}

void TerminalDisplay::Resize() {
  if (closed_) return;
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  lines_ = LINES;
  columns_ = COLS;
  tooSmall_ = lines_ < kMinRows || columns_ < kColumns;
  full_ = true;
  noticeShown_ = false;
  werase(stdscr);
  clearok(curscr, TRUE);
  Draw();
}

void TerminalDisplay::Draw() {
  if (tooSmall_) {
    if (!noticeShown_) DrawNotice();
    noticeShown_ = true;
    full_ = true;  // the whole screen again once the terminal is large enough
    return;
  }
  int top = FirstShownRow(frame_.cells, lines_);
  if (top != top_) {
    top_ = top;
    full_ = true;  // every row moves
  }
  const int shownRows = std::min(kRows, lines_);
  for (int i = (top_ - 1) * kColumns; i < (top_ - 1 + shownRows) * kColumns; ++i) {
    const Cell& cell = frame_.cells[static_cast<size_t>(i)];
    if (full_ || cell != shown_[static_cast<size_t>(i)]) {
      PutCell(i, cell);
      shown_[static_cast<size_t>(i)] = cell;
    }
  }
  full_ = false;
  // A cursor on the row out of view is not shown.
  const bool cursorInView = frame_.row >= top_ && frame_.row < top_ + shownRows;
  const bool cursorVisible = frame_.cursorVisible && cursorInView;
  if (cursorInView) wmove(stdscr, frame_.row - top_, frame_.column - 1);
  if (!cursorVisible) SetCursorVisible(false);
  wnoutrefresh(stdscr);
  doupdate();
  if (cursorVisible) {
    SetCursorVisible(true);
    int style = CursorStyle(frame_.cursorStart, frame_.cursorStop);
    if (!setStyle_.empty() && style != style_) {
      WriteTerminal(WithoutPadding(tiparm(setStyle_.c_str(), style)));
      style_ = style;
    }
  }
}

void TerminalDisplay::DrawNotice() {
  std::wstring notice = L"quamo needs a terminal of at least 80 x 24 ";
  notice += utf8_ ? L"\u2014" : L"-";
  notice += L" now " + std::to_wstring(columns_) + L" x " + std::to_wstring(lines_);
  werase(stdscr);
  int width = columns_ > 0 ? columns_ : 1;
  for (size_t at = 0, row = 0; at < notice.size() && static_cast<int>(row) < lines_;
       at += static_cast<size_t>(width), ++row)
    mvwaddnwstr(stdscr, static_cast<int>(row), 0, notice.c_str() + at, width);
  SetCursorVisible(false);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalDisplay::Close() {
  if (closed_) return;
  closed_ = true;
  if (style_ != 0 && !setStyle_.empty())
    WriteTerminal(WithoutPadding(tiparm(setStyle_.c_str(), 0)));
  style_ = 0;
}

std::string TerminalDisplay::EmergencyRestoreBytes() const {
  std::string bytes;
  if (!setStyle_.empty()) bytes += WithoutPadding(tiparm(setStyle_.c_str(), 0));
  for (const char* cap : {"sgr0", "op", "cnorm", "rmcup"}) bytes += WithoutPadding(Capability(cap));
  return bytes;
}

}  // namespace quamo::terminal
