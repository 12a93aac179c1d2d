#include "screen/Console.h"

#include "runtime/Errors.h"

namespace quamo::screen {

using runtime::ProgramError;

Console::Console() { Cls(); }

void Console::Cls() {
  Cell blank{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_ & 7), false};
  cells_.fill(blank);
  row_ = 1;
  column_ = 1;
  ++version_;
}

void Console::Locate(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns)
    throw ProgramError(runtime::code::kIllegalFunctionCall);
  row_ = row;
  column_ = column;
  ++version_;
}

void Console::Color(int foreground, int background) {
  Foreground(foreground);
  Background(background);
}

void Console::Foreground(int foreground) {
  if (foreground < 0 || foreground > 31) throw ProgramError(runtime::code::kIllegalFunctionCall);
  fg_ = foreground;
}

void Console::Background(int background) {
  if (background < 0 || background > 15) throw ProgramError(runtime::code::kIllegalFunctionCall);
  bg_ = background;
}

void Console::Put(uint8_t ch, bool ellipsis) {
  if (column_ > kColumns) NewLine();
  Cell& cell = cells_[Index(row_, column_)];
  cell.ch = ch;
  cell.fg = static_cast<uint8_t>(fg_ & 15);
  cell.bg = static_cast<uint8_t>(bg_ & 7);
  cell.blink = fg_ >= 16;
  cell.ellipsis = ellipsis;
  ++column_;
}

void Console::PrintEllipsis(uint8_t ch) {
  Put(ch, true);
  ++version_;
}

void Console::NewLine() {
  column_ = 1;
  if (row_ == kRows)
    Scroll();
  else
    ++row_;
}

void Console::Scroll() {
  ++scrolls_;
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) cells_[Index(r, c)] = cells_[Index(r + 1, c)];
  Cell blank{' ', static_cast<uint8_t>(fg_ & 15), static_cast<uint8_t>(bg_ & 7), false};
  for (int c = 1; c <= kColumns; ++c) cells_[Index(kRows, c)] = blank;
}

void Console::Print(std::string_view text, bool lineEnd) {
  constexpr size_t kScreen = static_cast<size_t>(kRows) * kColumns;
  for (size_t i = 0; i < text.size(); ++i) {
    // On the bottom row a whole screen of text scrolls every earlier cell away and
    // leaves the cursor where it was, so screens that a later one covers again are
    // only counted: a line of many megabytes costs no more than its last screens.
    if (row_ == kRows && text.size() - i > 2 * kScreen) {
      size_t covered = (text.size() - i) / kScreen - 1;
      i += covered * kScreen;
      scrolls_ += covered * kRows;
    }
    Put(static_cast<uint8_t>(text[i]));
  }
  if (lineEnd) NewLine();
  ++version_;
}

int Console::CellsLeft() const {
  return (kRows - row_) * kColumns + (kColumns + 1 - column_);
}

void Console::PrintWithinScreen(std::string_view text, bool lineEnd) {
  Print(text.substr(0, static_cast<size_t>(CellsLeft())));
  // On the last row every line end scrolls; the cursor stays after the text instead.
  if (lineEnd && row_ < kRows) NewLine();
}

void Console::ShowCursor(bool visible) {
  cursorVisible_ = visible;
  ++version_;
}

void Console::CursorShape(int start, int stop) {
  cursorStart_ = start;
  cursorStop_ = stop;
  ++version_;
}

std::string Console::Text(int row, int column, int length) const {
  std::string out;
  for (int i = 0; i < length && column + i <= kColumns; ++i)
    out += static_cast<char>(At(row, column + i).ch);
  return out;
}

}  // namespace quamo::screen
