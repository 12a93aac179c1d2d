#pragma once
// The 80 x 25 text screen: a grid of code-page-437 cells with a cursor and one
// pair of current colours. The terminal is only a view of this grid.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quamo::screen {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;   // 0..15
  uint8_t bg = 0;   // 0..7
  bool blink = false;
  // Shows "…" instead of the glyph of `ch`: the one character a screen shows that code
  // page 437 does not have, so no byte of data can ever stand for it.
  bool ellipsis = false;
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  Console();

  // Blanks every cell in the current colours and puts the cursor at 1, 1.
  void Cls();
  // Moves the cursor; rows 1..25, columns 1..80, else error 5.
  void Locate(int row, int column);
  // Sets the current colours: foreground 0..31 (16 and above blink), background 0..15.
  void Color(int foreground, int background);
  void Foreground(int foreground);
  void Background(int background);
  // Writes the bytes at the cursor, then a line end when asked. A character that
  // follows one written into column 80 goes to column 1 of the next row; a line end
  // right after column 80 was filled moves to the next row only once; leaving row 25
  // scrolls the screen up.
  void Print(std::string_view text, bool lineEnd = false);
  void PrintLine(std::string_view text) { Print(text, true); }
  // Writes one "…" cell at the cursor; `ch` is what the cell holds as a byte.
  void PrintEllipsis(uint8_t ch);
  // As Print, but it stops at the last cell of the screen and leaves out a line end
  // that would scroll: for data of any length, which must never move the screen.
  void PrintWithinScreen(std::string_view text, bool lineEnd = false);
  // The cells from the cursor to the last cell of the screen.
  int CellsLeft() const;

  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_ > kColumns ? kColumns : column_; }
  // True right after a character went into column 80: the next one goes to the next row.
  bool WrapPending() const { return column_ > kColumns; }
  // The cursor position exactly, a pending wrap past column 80 included.
  struct Position {
    int row, column;
  };
  Position SavePosition() const { return {row_, column_}; }
  void RestorePosition(Position p) {
    row_ = p.row;
    column_ = p.column;
    ++version_;
  }
  void ShowCursor(bool visible);
  bool CursorVisible() const { return cursorVisible_; }
  // Cursor shape as first and last scan line (of 0..7 on the original screen).
  void CursorShape(int start, int stop);
  int CursorStart() const { return cursorStart_; }
  int CursorStop() const { return cursorStop_; }

  int CurrentForeground() const { return fg_; }
  int CurrentBackground() const { return bg_; }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // Text of `length` cells from row, column (bytes), for tests and tools.
  std::string Text(int row, int column, int length) const;

  // Counts every change of the cells or the cursor, so a view can skip redrawing.
  uint64_t Version() const { return version_; }
  // How often the screen scrolled up; no screen of the program should.
  uint64_t Scrolls() const { return scrolls_; }

 private:
  static size_t Index(int row, int column) {
    return static_cast<size_t>((row - 1) * kColumns + (column - 1));
  }
  void Put(uint8_t ch, bool ellipsis = false);
  void NewLine();
  void Scroll();

  std::array<Cell, kRows * kColumns> cells_{};
  int row_ = 1, column_ = 1;
  int fg_ = 7, bg_ = 0;
  bool cursorVisible_ = true;
  int cursorStart_ = 6, cursorStop_ = 7;
  uint64_t version_ = 0;
  uint64_t scrolls_ = 0;
};

}  // namespace quamo::screen
