#include "screen/LineEditor.h"

#include <algorithm>
#include <cstdlib>

#include "screen/Colours.h"
#include "screen/Console.h"
#include "screen/Keys.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"

namespace quamo::screen {

namespace {

constexpr int kLabelRow = 20;
constexpr int kLabelColumn = 20;
constexpr const char* kInsertLabel = "INSERT";
constexpr const char* kOverLabel =
    "\xCD"
    "OVER\xCD";

using ascii::kBackspace, ascii::kTab, ascii::kEnter, ascii::kCtrlW, ascii::kCtrlX, ascii::kEsc;

// The program's key code: the character code of an ordinary key, minus the scan code
// of an extended one; 0 for anything else (never a key the editor knows).
int KeyCode(const std::string& key) {
  if (key.size() == 1) return static_cast<unsigned char>(key[0]);
  if (IsExtended(key)) return -static_cast<unsigned char>(key[1]);
  return 0;
}

bool IsBlank(char c) {
  return c == ' ';
}
// Characters below 32 are neither blanks nor non-blanks for the word moves and End.
bool IsNonBlank(char c) {
  return static_cast<unsigned char>(c) > 32;
}
bool IsDeleteWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 48 && u <= 122;
}

bool EndsAtOnce(int code) {
  switch (code) {
    case kEsc:
    case kTab:
    case -scan::kPgUp:
    case -scan::kPgDn:
    case -scan::kCtrlHome:
    case -scan::kCtrlEnd:
      return true;
    default:
      return code <= -scan::kF1 && code >= -scan::kF10;
  }
}

// The working text of one call: always exactly maxLength characters, positions 1-based.
class Field {
 public:
  Field(const std::string& text, int maxLength) : text_(text.substr(0, maxLength)) {
    text_.resize(static_cast<size_t>(maxLength), ' ');
  }
  int size() const { return static_cast<int>(text_.size()); }
  char at(int pos) const { return text_[static_cast<size_t>(pos - 1)]; }
  const std::string& text() const { return text_; }

  void Insert(int pos, char c) {
    text_.insert(static_cast<size_t>(pos - 1), 1, c);
    text_.pop_back();
  }
  void Replace(int pos, char c) { text_[static_cast<size_t>(pos - 1)] = c; }
  // Removes `count` characters from pos; as many blanks enter at the end.
  void Delete(int pos, int count = 1) {
    count = std::min(count, size() - pos + 1);
    if (count <= 0) return;
    text_.erase(static_cast<size_t>(pos - 1), static_cast<size_t>(count));
    text_.append(static_cast<size_t>(count), ' ');
  }
  void Clear() { text_.assign(text_.size(), ' '); }
  std::string Trimmed() const {
    size_t end = text_.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text_.substr(0, end + 1);
  }

  int End(int pos) const {
    for (int j = size(); j >= 1; --j)
      if (IsNonBlank(at(j))) return j + 1;
    return pos;
  }
  int WordLeft(int pos) const {
    if (pos == 1) return pos;
    bool passedNonBlank = false;
    for (int j = pos - 1; j >= 1; --j) {
      if (IsNonBlank(at(j)))
        passedNonBlank = true;
      else if (IsBlank(at(j)) && passedNonBlank)
        return j + 1;
    }
    return 1;
  }
  int WordRight(int pos) const {
    bool passedBlank = false;
    for (int j = pos; j <= size(); ++j) {
      if (IsBlank(at(j)))
        passedBlank = true;
      else if (IsNonBlank(at(j)) && passedBlank)
        return j;
    }
    return pos;
  }
  void DeleteWord(int pos) {
    for (int j = pos; j <= size(); ++j) {
      if (IsDeleteWordChar(at(j))) continue;
      Delete(pos, j > pos ? j - pos : 1);
      return;
    }
    for (int j = pos; j <= size(); ++j) Replace(j, ' ');
  }

 private:
  std::string text_;
};

struct Layout {
  int row, leftColumn, width;

  void Draw(const Field& field) const {
    Console& con = Con();
    int rows = (field.size() + width - 1) / width;
    for (int k = 1; k <= rows; ++k) {
      con.Locate(row + k - 1, leftColumn);
      con.Print(
          field.text().substr(static_cast<size_t>((k - 1) * width), static_cast<size_t>(width)));
    }
  }
  void PlaceCursor(int pos) const {
    Con().Locate(row + (pos - 1) / width, leftColumn + (pos - 1) % width);
  }
};

void DrawLabel(bool insertMode) {
  Console& con = Con();
  con.Locate(kLabelRow, kLabelColumn);
  con.Print(insertMode ? kInsertLabel : kOverLabel);
}

void SetCursorShape(bool insertMode) {
  if (insertMode)
    Con().CursorShape(1, 5);
  else
    Con().CursorShape(4, 5);
}

}  // namespace

void EditLine(int16_t row, int16_t leftColumn, int16_t rightColumn, std::string& text,
              const std::string& allowedChars, int16_t maxLength, int16_t& lastKey,
              int16_t& cursorPos, bool& insertMode) {
  Console& con = Con();
  const int length = std::max<int>(maxLength, 1);
  const Layout layout{row, leftColumn, std::max(rightColumn - leftColumn, 1)};
  Field field(text, length);
  // 0 means the first position; a value left over from a longer field is kept inside.
  int pos = std::clamp<int>(cursorPos, 1, length);

  int code = 0;
  for (;;) {
    layout.Draw(field);
    DrawLabel(insertMode);
    layout.PlaceCursor(pos);
    con.ShowCursor(true);
    SetCursorShape(insertMode);

    code = KeyCode(WaitKey());
    con.Color(colour::kBlue, colour::kGrey);
    cursorPos = static_cast<int16_t>(pos);

    if (EndsAtOnce(code)) break;
    bool endsNow = false;
    if (code >= 32 && code <= 254) {
      char c = static_cast<char>(code);
      if (!allowedChars.empty() && allowedChars.find(c) == std::string::npos) continue;
      if (insertMode)
        field.Insert(pos, c);
      else
        field.Replace(pos, c);
      ++pos;
    } else {
      switch (code) {
        case kBackspace:
          if (pos > 1) field.Delete(--pos);
          break;
        case -scan::kDel:
          field.Delete(pos);
          break;
        case kCtrlX:
          field.Clear();
          pos = 1;
          break;
        case kCtrlW:
          field.DeleteWord(pos);
          break;
        case -scan::kHome:
          pos = 1;
          break;
        case -scan::kEnd:
          pos = field.End(pos);
          break;
        case -scan::kLeft:
          if (pos > 1) --pos;
          break;
        case -scan::kRight:
          if (pos < length) ++pos;
          break;
        case -scan::kCtrlLeft:
          pos = field.WordLeft(pos);
          break;
        case -scan::kCtrlRight:
          pos = field.WordRight(pos);
          break;
        case -scan::kIns:
          insertMode = !insertMode;
          SetCursorShape(insertMode);
          break;
        case -scan::kUp:
          pos -= layout.width;
          endsNow = pos < 1;
          break;
        case -scan::kDown:
          pos += layout.width;
          endsNow = pos > length;
          break;
        case kEnter:
          pos = layout.width * ((pos + layout.width - 1) / layout.width) + 1;
          endsNow = pos > length;
          break;
        default:
          continue;  // not a key of the editor
      }
    }
    if (endsNow) break;
    if (pos > length) {
      cursorPos = 1;
      // Only a typed character and End carry the cursor past the last position; a
      // typed character is reported so that no caller takes it for a key.
      if (code != -scan::kEnd) code = kTypedPastEnd;
      break;
    }
  }

  // The key that ended the edit may have changed the field (a last typed character):
  // show the field as it is handed back.
  layout.Draw(field);
  DrawLabel(insertMode);

  lastKey = static_cast<int16_t>(std::abs(code));
  text = field.Trimmed();
  if (lastKey == kEnter) cursorPos = 1;
}

}  // namespace quamo::screen
