/*
 * Drives EditLine with scripted keys and checks what it hands back and what it leaves on the
 * screen. The keys are queued first, then EditLine runs until one of them ends the edit, changing
 * the text, last key, cursor position and insert mode through its reference parameters. Checks
 * queued with Then run between the keys, while the edit is still going on. Tables cover the
 * outcome of single keys and word jumps; the later tests look at colours, cursor shape, fields of
 * several rows and text longer than the field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/Keyboard.h"
#include "screen/LineEditor.h"
#include "support/TestSession.h"

namespace quamo::screen {
namespace {

using screen::ExtendedKey;
namespace scan = screen::scan;

const std::string kEsc = "\x1b";
// Six characters wide like INSERT, so either label fully covers the other.
const std::string kOverLabel = "\xCDOVER\xCD";

std::string Blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

// Receives what EditLine hands back. The text, cursor position and insert mode also carry the
// starting values in, while lastKey is purely a result.
struct Outcome {
  std::string text;
  int16_t lastKey = 0;
  int16_t cursorPos = 0;
  bool insertMode = false;
};

// Shares one field position among the tests and wraps the call to EditLine. The right bound passed
// is one past the last column: 40 positions from column 32 fill columns 32 to 71, and the bound is
// 72. The console and the key queue come from the base class.
class LineEditor : public test::SessionTest {
 protected:
  // A one-row field of `maxLength` positions at row 16, column 32 unless told otherwise.
  Outcome Edit(const std::string& text, const std::vector<std::string>& script,
               int16_t cursorPos = 0, bool insertMode = false, int16_t maxLength = 40,
               int16_t width = 0, const std::string& allowed = "") {
    // A script has to hold a key that ends the edit, because EditLine returns only on such a key.
    for (const std::string& key : script) keys.Key(key);
    Outcome out{text, 0, cursorPos, insertMode};
    console.Color(1, 7);
    // A width of 0 puts the whole field on one row. A width smaller than maxLength folds it: 10
    // positions with width 4 make rows of 4, 4 and 2.
    EditLine(kRow, kLeft, static_cast<int16_t>(kLeft + (width ? width : maxLength)), out.text,
             allowed, maxLength, out.lastKey, out.cursorPos, out.insertMode);
    return out;
  }
  static constexpr int16_t kRow = 16, kLeft = 32;
};

// One edit with its start and its expected result. Positions count from 1. The expected key is the
// character code for plain keys, such as 13 for Enter, and the scan number for extended keys, such
// as 72 for Up.
struct KeyCase {
  const char* name;
  std::string text;
  int16_t cursorPos;
  bool insertMode;
  std::vector<std::string> script;
  std::string expectText;
  int16_t expectKey;
  int16_t expectCursor;
};

TEST_F(LineEditor, KeyTable) {
  // Exactly 40 characters, so the field is full. Inserting Z at position 3 keeps the first two,
  // adds Z and takes 37 of the remaining 38, which loses the final N.
  const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  // Cases that end in kEsc show that the key before it did not end the edit, since lastKey is then
  // 27. Cases without it rely on the tested key to end the edit. The cursor position is kept when
  // Up, Down, Tab or a function key ends it, but goes back to 1 after Enter, after End on a full
  // field and after typing into the last position.
  const KeyCase cases[] = {
      {"cursorPos 0 means position 1", "abc", 0, false, {kEsc}, "abc", 27, 1},
      {"a long text is cut to the field",
       std::string(45, 'x'),
       1,
       false,
       {kEsc},
       std::string(40, 'x'),
       27,
       1},
      {"trailing blanks go, leading blanks stay", "  ab  ", 1, false, {kEsc}, "  ab", 27, 1},
      {"overtype replaces", "abc", 2, false, {"X", kEsc}, "aXc", 27, 3},
      {"insert pushes right", "abc", 2, true, {"X", kEsc}, "aXbc", 27, 3},
      {"insert on a full field loses the last character",
       forty,
       3,
       true,
       {"Z", kEsc},
       "abZ" + forty.substr(2, 37),
       27,
       4},
      {"overtype into position 40 ends the edit",
       "",
       40,
       false,
       {"Z"},
       Blanks(39) + "Z",
       kTypedPastEnd,
       1},
      {"Backspace deletes before the cursor", "abcd", 3, false, {"\x08", kEsc}, "acd", 27, 2},
      {"Backspace at position 1 does nothing", "abc", 1, false, {"\x08", kEsc}, "abc", 27, 1},
      {"Del deletes at the cursor",
       "abcd",
       2,
       false,
       {ExtendedKey(scan::kDel), kEsc},
       "acd",
       27,
       2},
      {"Del on position 40",
       forty,
       40,
       false,
       {ExtendedKey(scan::kDel), kEsc},
       forty.substr(0, 39),
       27,
       40},
      {"Ctrl+X then Esc", "hello world", 5, false, {"\x18", kEsc}, "", 27, 1},
      {"Home", "hello", 4, false, {ExtendedKey(scan::kHome), kEsc}, "hello", 27, 1},
      {"End goes after the last non-blank",
       "hello world",
       1,
       false,
       {ExtendedKey(scan::kEnd), kEsc},
       "hello world",
       27,
       12},
      {"End on a blank field stays", "", 7, false, {ExtendedKey(scan::kEnd), kEsc}, "", 27, 7},
      {"End with position 40 filled ends the edit",
       forty,
       1,
       false,
       {ExtendedKey(scan::kEnd)},
       forty,
       79,
       1},
      {"End stops before trailing control bytes",
       "ab\x01",
       1,
       false,
       {ExtendedKey(scan::kEnd), kEsc},
       "ab\x01",
       27,
       3},
      {"Left at position 1", "abc", 1, false, {ExtendedKey(scan::kLeft), kEsc}, "abc", 27, 1},
      {"Left", "abc", 3, false, {ExtendedKey(scan::kLeft), kEsc}, "abc", 27, 2},
      {"Right at position 40", "", 40, false, {ExtendedKey(scan::kRight), kEsc}, "", 27, 40},
      {"Right", "", 5, false, {ExtendedKey(scan::kRight), kEsc}, "", 27, 6},
      {"Up ends with the cursor kept", "abc", 5, false, {ExtendedKey(scan::kUp)}, "abc", 72, 5},
      {"Down ends with the cursor kept", "abc", 5, false, {ExtendedKey(scan::kDown)}, "abc", 80, 5},
      {"Enter ends with cursor 1", "abc", 5, false, {"\r"}, "abc", 13, 1},
      {"Tab", "abc", 6, false, {"\t"}, "abc", 9, 6},
      {"PgUp", "abc", 6, false, {ExtendedKey(scan::kPgUp)}, "abc", 73, 6},
      {"PgDn", "abc", 6, false, {ExtendedKey(scan::kPgDn)}, "abc", 81, 6},
      {"Ctrl+Home", "abc", 6, false, {ExtendedKey(scan::kCtrlHome)}, "abc", 119, 6},
      {"Ctrl+End", "abc", 6, false, {ExtendedKey(scan::kCtrlEnd)}, "abc", 117, 6},
      {"F1", "abc", 6, false, {ExtendedKey(scan::kF1)}, "abc", 59, 6},
      {"F5", "abc", 6, false, {ExtendedKey(63)}, "abc", 63, 6},
      {"F10", "abc", 6, false, {ExtendedKey(scan::kF10)}, "abc", 68, 6},
      {"unknown keys leave no trace",
       "abc",
       2,
       false,
       {"\x01", "\x1f", "\xff", std::string(1, '\0'), ExtendedKey(133), ExtendedKey(134),
        ExtendedKey(15), ExtendedKey(200), ExtendedKey(1), "\x1b[M !!", kEsc},
       "abc",
       27,
       2},
      {"code 127 is a character",
       "abc",
       1,
       false,
       {"\x7f", kEsc},
       "\x7f"
       "bc",
       27,
       2},
      {"code 254 is a character",
       "abc",
       1,
       false,
       {"\xfe", kEsc},
       "\xfe"
       "bc",
       27,
       2},
      {"an ignored key does not end a field", "abc", 40, false, {"\x02", kEsc}, "abc", 27, 40},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = Edit(c.text, c.script, c.cursorPos, c.insertMode);
    EXPECT_EQ(out.text, c.expectText);
    EXPECT_EQ(out.lastKey, c.expectKey);
    EXPECT_EQ(out.cursorPos, c.expectCursor);
    // No script in this table presses Ins, so the mode must come back as it went in.
    EXPECT_EQ(out.insertMode, c.insertMode);
    // If an earlier key had ended the edit, the rest of the script would still be queued.
    EXPECT_TRUE(keys.Empty());
  }
}

// Ctrl+W deletes from the cursor to the end of the word, or a single character when the cursor is
// not on a word character. Word characters are the codes 48 to 122, so the at sign and underscore
// belong to a word, while the slash (47) and the brace (123) do not. On c of ab cd it removes cd,
// and the blank left at the end is then trimmed, giving ab.
TEST_F(LineEditor, WordRules) {
  const std::string ctrlW = "\x17";
  const std::string left = ExtendedKey(scan::kCtrlLeft), right = ExtendedKey(scan::kCtrlRight);
  // The two jumps judge control bytes differently. Ctrl+Left looks for a non-blank at the start or
  // after a blank, so in the text with a blank before \x01 it stops on that byte, at position 4.
  // Ctrl+Right does not accept the byte as a word start and goes on to the c at position 5. With
  // no further word, Ctrl+Right leaves the cursor where it is.
  const KeyCase cases[] = {
      {"Ctrl+W on b of ab cd", "ab cd", 2, false, {ctrlW, kEsc}, "a cd", 27, 2},
      {"Ctrl+W on the blank of ab cd", "ab cd", 3, false, {ctrlW, kEsc}, "abcd", 27, 3},
      {"Ctrl+W on c of ab cd", "ab cd", 4, false, {ctrlW, kEsc}, "ab", 27, 4},
      {"Ctrl+W: full stop separates", "x.y", 1, false, {ctrlW, kEsc}, ".y", 27, 1},
      {"Ctrl+W: underscore is a word character", "a_b c", 1, false, {ctrlW, kEsc}, " c", 27, 1},
      {"Ctrl+W: at sign is, hyphen is not", "a@b-c", 1, false, {ctrlW, kEsc}, "-c", 27, 1},
      {"Ctrl+W: braces separate (123 and up)", "ab{cd", 1, false, {ctrlW, kEsc}, "{cd", 27, 1},
      {"Ctrl+W: slash separates (47 and down)", "ab/cd", 1, false, {ctrlW, kEsc}, "/cd", 27, 1},
      {"Ctrl+W to the field's end",
       std::string(40, 'w'),
       38,
       false,
       {ctrlW, kEsc},
       std::string(37, 'w'),
       27,
       38},
      {"Ctrl+Left from 9", "hello world", 9, false, {left, kEsc}, "hello world", 27, 7},
      {"Ctrl+Left from 7", "hello world", 7, false, {left, kEsc}, "hello world", 27, 1},
      {"Ctrl+Left from 1", "hello world", 1, false, {left, kEsc}, "hello world", 27, 1},
      {"Ctrl+Right from 1", "hello world", 1, false, {right, kEsc}, "hello world", 27, 7},
      {"Ctrl+Right from 7 (only blanks follow)",
       "hello world",
       7,
       false,
       {right, kEsc},
       "hello world",
       27,
       7},
      {"Ctrl+Right then Ctrl+Left, each search afresh",
       "hello world",
       7,
       false,
       {right, left, kEsc},
       "hello world",
       27,
       1},
      {"Ctrl+Left from the blanks after the last word",
       "hello world",
       20,
       false,
       {left, kEsc},
       "hello world",
       27,
       7},
      {"Ctrl+Left: a control byte is no blank",
       "ab\x01"
       "cd",
       6,
       false,
       {left, kEsc},
       "ab\x01"
       "cd",
       27,
       1},
      {"Ctrl+Left: lands on a control byte after a blank",
       "ab \x01"
       "cd",
       7,
       false,
       {left, kEsc},
       "ab \x01"
       "cd",
       27,
       4},
      {"Ctrl+Right: a control byte is no word start",
       "ab \x01"
       "cd",
       1,
       false,
       {right, kEsc},
       "ab \x01"
       "cd",
       27,
       5},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = Edit(c.text, c.script, c.cursorPos, c.insertMode);
    EXPECT_EQ(out.text, c.expectText);
    EXPECT_EQ(out.lastKey, c.expectKey);
    EXPECT_EQ(out.cursorPos, c.expectCursor);
  }
}

// A character that fills the last position is never reported as the key with the
// same number: H is not Up, P not Down, ; not F1, < to D not F2..F10.
TEST_F(LineEditor, CharacterTypedIntoTheLastPositionIsNoKey) {
  for (char c : std::string("HP;<=>?@ABCDx")) {
    SCOPED_TRACE(std::string(1, c));
    // The script has no Esc: the character itself must end the edit from position 40.
    Outcome out = Edit("", {std::string(1, c)}, 40);
    EXPECT_EQ(out.lastKey, kTypedPastEnd);
    EXPECT_EQ(out.cursorPos, 1);
    EXPECT_EQ(out.text, Blanks(39) + c);
    // The point-size field of two positions: the second character ends the edit.
    out = Edit("", {"1", std::string(1, c)}, 0, false, 2);
    EXPECT_EQ(out.lastKey, kTypedPastEnd);
    EXPECT_EQ(out.text, std::string("1") + c);
  }
}

// The refused a neither changes the text nor moves the cursor, so the 5 still replaces the 1 and
// the cursor ends at 2.
TEST_F(LineEditor, AllowedCharactersFilterTyping) {
  Outcome out = Edit("12", {"a", "5", kEsc}, 1, false, 40, 0, "0123456789");
  EXPECT_EQ(out.text, "52");
  EXPECT_EQ(out.cursorPos, 2);
  // A refused character in the last position does not end the edit.
  out = Edit("12", {"x", kEsc}, 2, false, 2, 0, "0123456789");
  // Had the refused x counted as typed into position 2, lastKey would be kTypedPastEnd and the Esc
  // would not have been read.
  EXPECT_EQ(out.lastKey, 27);
  EXPECT_EQ(out.text, "12");
}

TEST_F(LineEditor, RefusedCharacterStillRedrawsInTheEditorColours) {
  // EditLine is called directly in this test because Edit sets colours 1 and 7 beforehand, which
  // would hide the change from the caller's 15 on 4.
  console.Color(15, 4);
  // The check runs after the refused x and before the Esc, so only that key can have caused the
  // redraw. The mode label at 20,20 changes colour with the field.
  keys.Type("x").Then([&] {
    EXPECT_EQ(CellAt(kRow, kLeft).fg, 1);
    EXPECT_EQ(CellAt(kRow, kLeft).bg, 7);
    EXPECT_EQ(CellAt(20, 20).fg, 1);
  });
  keys.Key(kEsc);
  std::string text = "12";
  int16_t lastKey = 0, cursorPos = 0;
  bool insertMode = false;
  EditLine(kRow, kLeft, kLeft + 2, text, "0123456789", 2, lastKey, cursorPos, insertMode);
  EXPECT_EQ(text, "12");
}

TEST_F(LineEditor, FirstPassInCallerColoursThenBlueOnGrey) {
  console.Color(15, 4);
  // Queued before any key, so it sees the first drawing, still in the caller's 15 on 4.
  keys.Then([&] {
    EXPECT_EQ(Row(kRow, kLeft, 40), "abc" + Blanks(37));
    EXPECT_EQ(CellAt(kRow, kLeft).fg, 15);
    EXPECT_EQ(CellAt(kRow, kLeft).bg, 4);
    EXPECT_EQ(Row(20, 20, 6), kOverLabel);
    EXPECT_EQ(CellAt(20, 20).bg, 4);
    EXPECT_EQ(CellAt(kRow, kLeft + 40).ch, ' ');  // nothing beyond the field
  });
  // Right changes no text, yet after it all 40 cells and the label have the editor's colours.
  keys.Extended(scan::kRight).Then([&] {
    for (int col = kLeft; col < kLeft + 40; ++col) {
      EXPECT_EQ(CellAt(kRow, col).fg, 1) << col;
      EXPECT_EQ(CellAt(kRow, col).bg, 7) << col;
    }
    EXPECT_EQ(CellAt(20, 25).fg, 1);
    EXPECT_EQ(CellAt(20, 25).bg, 7);
  });
  keys.Key(kEsc);
  std::string text = "abc";
  int16_t lastKey = 0, cursorPos = 0;
  bool insertMode = false;
  EditLine(kRow, kLeft, kLeft + 40, text, "", 40, lastKey, cursorPos, insertMode);
  // The caller's colours are not restored: the console keeps 1 on 7 after the edit.
  EXPECT_EQ(console.CurrentForeground(), 1);
  EXPECT_EQ(console.CurrentBackground(), 7);
}

TEST_F(LineEditor, CursorAndModeLabel) {
  keys.Then([&] {
    EXPECT_TRUE(console.CursorVisible());
    EXPECT_EQ(console.CursorRow(), kRow);
    EXPECT_EQ(console.CursorColumn(), kLeft + 4);
    EXPECT_EQ(console.CursorStart(), 4);
    EXPECT_EQ(console.CursorStop(), 5);
    EXPECT_EQ(Row(20, 20, 6), kOverLabel);
  });
  keys.Extended(scan::kIns).Then([&] {
    EXPECT_EQ(console.CursorStart(), 1);
    EXPECT_EQ(console.CursorStop(), 5);
    EXPECT_EQ(Row(20, 20, 6), "INSERT");
  });
  // In insert mode Q goes in before the e at position 5 and the cursor moves on to position 6,
  // which is column kLeft + 5.
  keys.Type("Q").Then([&] {
    EXPECT_EQ(Row(kRow, kLeft, 6), "abcdQe");
    EXPECT_EQ(console.CursorColumn(), kLeft + 5);
  });
  keys.Extended(scan::kIns).Then([&] {
    EXPECT_EQ(console.CursorStart(), 4);
    EXPECT_EQ(Row(20, 20, 6), kOverLabel);
  });
  keys.Key(kEsc);
  std::string text = "abcdef";
  int16_t lastKey = 0, cursorPos = 5;
  bool insertMode = false;
  EditLine(kRow, kLeft, kLeft + 40, text, "", 40, lastKey, cursorPos, insertMode);
  EXPECT_EQ(text, "abcdQef");
  // Ins was pressed twice, so the mode is back at its starting value.
  EXPECT_FALSE(insertMode);
}

// Ins toggles the mode that was passed in, and the new mode outlasts the edit, so a caller can
// hand it on to the next field.
TEST_F(LineEditor, InsertModeIsHandedBack) {
  Outcome out = Edit("ab", {ExtendedKey(scan::kIns), kEsc}, 1, false);
  EXPECT_TRUE(out.insertMode);
  out = Edit("ab", {ExtendedKey(scan::kIns), kEsc}, 1, true);
  EXPECT_FALSE(out.insertMode);
}

// The character that ends the edit shows on the screen when EditLine returns.
TEST_F(LineEditor, FieldDrawnAfterTheEndingKey) {
  Outcome out = Edit("", {"Z"}, 40);
  EXPECT_EQ(out.lastKey, kTypedPastEnd);
  EXPECT_EQ(CellAt(kRow, kLeft + 39).ch, 'Z');
  EXPECT_EQ(CellAt(kRow, kLeft + 39).fg, 1);
  EXPECT_EQ(CellAt(kRow, kLeft + 39).bg, 7);

  Outcome cleared = Edit("some text", {"\x18", kEsc}, 1);
  EXPECT_EQ(cleared.text, "");
  // Clearing the text must also blank the cells it occupied, over the full width of the field.
  EXPECT_EQ(Row(kRow, kLeft, 40), Blanks(40));
}

// Position p lies on row kRow + (p - 1) / 4 and in column kLeft + (p - 1) % 4. Up and Down move by
// 4 positions and end the edit only when that would leave 1 to 10. Enter goes to the start of the
// next row and ends the edit only from the last one.
TEST_F(LineEditor, FieldOverSeveralRows) {
  // Ten positions, four to a row: rows of 4, 4 and 2 positions.
  const std::string down = ExtendedKey(scan::kDown), up = ExtendedKey(scan::kUp);
  keys.Then([&] {
    EXPECT_EQ(Row(kRow, kLeft, 5), "abcd ");
    EXPECT_EQ(Row(kRow + 1, kLeft, 5), "efgh ");
    EXPECT_EQ(Row(kRow + 2, kLeft, 3), "ij ");
    EXPECT_EQ(console.CursorRow(), kRow);
    EXPECT_EQ(console.CursorColumn(), kLeft + 1);
  });
  // Down goes from position 2 to 6, and the next one from 6 to 10, the last position of the short
  // third row.
  keys.Key(down).Then([&] {
    EXPECT_EQ(console.CursorRow(), kRow + 1);
    EXPECT_EQ(console.CursorColumn(), kLeft + 1);
  });
  keys.Key(down).Then([&] {
    EXPECT_EQ(console.CursorRow(), kRow + 2);
    EXPECT_EQ(console.CursorColumn(), kLeft + 1);
  });
  // Two Ups lead from 10 back to 2. Enter then moves to position 5, the start of the second row,
  // without ending the edit.
  keys.Key(up).Key(up).Key("\r").Then([&] {
    EXPECT_EQ(console.CursorRow(), kRow + 1);
    EXPECT_EQ(console.CursorColumn(), kLeft);
  });
  // Four Rights in all take the cursor from 5 to 9, over the row boundary between 8 and 9.
  keys.Key(ExtendedKey(scan::kRight)).Key(ExtendedKey(scan::kRight)).Key(ExtendedKey(scan::kRight));
  keys.Key(ExtendedKey(scan::kRight)).Then([&] {
    EXPECT_EQ(console.CursorRow(), kRow + 2);  // position 9
    EXPECT_EQ(console.CursorColumn(), kLeft);
  });
  keys.Key(down);  // 13 > 10 ends the edit
  std::string text = "abcdefghij";
  int16_t lastKey = 0, cursorPos = 2;
  bool insertMode = false;
  EditLine(kRow, kLeft, kLeft + 4, text, "", 10, lastKey, cursorPos, insertMode);
  EXPECT_EQ(lastKey, 80);
  // The Down that ended the edit did not move the cursor: it stays at 9 and not at 13.
  EXPECT_EQ(cursorPos, 9);

  // Up from position 3 would lead to -1, so it ends the edit with the position kept.
  Outcome out = Edit("abcdefghij", {up}, 3, false, 10, 4);
  EXPECT_EQ(out.lastKey, 72);
  EXPECT_EQ(out.cursorPos, 3);
  // Position 10 is on the last row, so Enter ends the edit here and the cursor position returns to
  // 1.
  out = Edit("abcdefghij", {"\r"}, 10, false, 10, 4);
  EXPECT_EQ(out.lastKey, 13);
  EXPECT_EQ(out.cursorPos, 1);
  // Typing across a row boundary goes on in the next row.
  out = Edit("", {"w", "x", kEsc}, 4, false, 10, 4);
  EXPECT_EQ(out.text, "   wx");
  EXPECT_EQ(Row(kRow + 1, kLeft, 1), "x");
}

TEST_F(LineEditor, LongTextShowsOnlyItsFirstPositions) {
  console.Locate(kRow, kLeft + 40);
  // The dots lie in the five columns just right of the field, where the y characters would appear
  // if the text were drawn uncut.
  console.Print(".....");
  const std::string text = std::string(40, 'x') + "yyyyy";
  // Looks at the first drawing, before a key is read; the check after the edit covers the redraw.
  keys.Then([&] { EXPECT_EQ(Row(kRow, kLeft, 45), std::string(40, 'x') + "....."); });
  Outcome out = Edit(text, {kEsc});
  EXPECT_EQ(out.text, std::string(40, 'x'));
  EXPECT_EQ(Row(kRow, kLeft, 45), std::string(40, 'x') + ".....");
}

TEST_F(LineEditor, ControlBytesOfTheFileSurviveAnEdit) {
  // The explicit length keeps the NUL inside the text. End ignores the two trailing blanks and
  // goes to position 5, after the z, where the exclamation mark is typed. The result has 5
  // characters with both control bytes intact.
  Outcome out = Edit(std::string("a\x01\0z", 4) + "  ", {ExtendedKey(scan::kEnd), "!", kEsc}, 1);
  EXPECT_EQ(out.text, std::string("a\x01\0z!", 5));
  // The control byte is also put on the screen under its own code, not replaced by a blank.
  EXPECT_EQ(CellAt(kRow, kLeft + 1).ch, 0x01);
}

}  // namespace
}  // namespace quamo::screen
