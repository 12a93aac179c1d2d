#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "runtime/Errors.h"
#include "screen/Keyboard.h"
#include "shell/AddressEditor.h"
#include "shell/HelpPanel.h"
#include "shell/Program.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

using screen::ExtendedKey;
namespace scan = screen::scan;

using Keys = std::vector<std::string>;

const std::string kFile = "TEST.ADD";
const std::string kEsc = "\x1b";
const std::string kUp = ExtendedKey(scan::kUp), kDown = ExtendedKey(scan::kDown);
const std::string kRight = ExtendedKey(scan::kRight), kEnd = ExtendedKey(scan::kEnd);
const std::string kF1 = ExtendedKey(scan::kF1);
const std::string kEditorHelpRow2 = "ESC     Menu (or Exit)   INS     Ins/TypeOver ";

// The last line gets a line end too, which is the form a save produces even when the loaded file
// lacked it.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> Repeat(const std::string& key, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), key);
}

// Argument lookup for these types searches only std, so the operator is found by scope alone and
// works just inside this namespace. One operand has to be spelled as Keys or come from Repeat,
// because a bare brace list can't be an operand.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where the editor stands when it asks for a key.
struct Where {
  int line = 0;
  // Counted from 1 at the first character, which lies one column right of the marker. With the
  // marker in column 8 and the cursor in 12, the position is 4.
  int pos = 0;
  int markerColumn = 0;
  bool operator==(const Where&) const = default;
};

// Stands in the namespace of Where so that gtest finds it by argument lookup and prints readable
// positions when a case fails.
std::ostream& operator<<(std::ostream& out, const Where& w) {
  return out << "line " << w.line << " pos " << w.pos << " marker column " << w.markerColumn;
}

class AddressEditor : public test::SessionTest {
 protected:
  // kLines is declared further down but is already built, since member initialisers run before the
  // constructor's body.
  AddressEditor() {
    program.settings.addressFileName = kFile;
    WriteAddressFile(kFile, kLines);
  }

  void Run(int16_t startLine) { EditAddressBlock(program, startLine, 12, 8, 16, 31); }

  // Runs the script and reports where the editor waits for the key after it.
  Where RunUntilScriptEnds(int16_t startLine, const std::vector<std::string>& script) {
    for (const std::string& key : script) keys.Key(key);
    Where where;
    // Called when the editor wants a key beyond the script. The position is read before the throw,
    // while the screen still shows the waiting editor. The return type is written out because a
    // lambda that only throws would otherwise return void.
    keys.onEmpty = [&]() -> std::string {
      where = Locate();
      throw test::ScriptEnded{};
    };
    EXPECT_THROW(Run(startLine), test::ScriptEnded);
    return where;
  }

  // Reads the file anew, so it shows what was saved and not what the editor holds; n counts from
  // 1.
  std::string LoadLine(int n) const {
    return address::LoadAddressFile(runtime::Files(), kFile).lines[static_cast<size_t>(n - 1)];
  }

  // The line that carries the marker, and the cursor's position in its field.
  Where Locate() const {
    Where where;
    int found = 0;
    for (int line = 1; line <= 8; ++line) {
      int row = 11 + line, column = line <= 4 ? 8 : 31;
      if (CellAt(row, column).ch != '>') continue;
      // Counting goes on after the first hit, so a marker left behind on an earlier line makes the
      // check for exactly one fail.
      ++found;
      where.line = line;
      where.markerColumn = column;
      EXPECT_EQ(console.CursorRow(), row);
      where.pos = console.CursorColumn() - column;
    }
    // Up from line 5 moves the marker to the return column of line 4.
    EXPECT_EQ(found, 1);
    return where;
  }

  const std::vector<std::string> kLines = {
      "Jo Sender",    "1 Main St",          std::string(40, 'x'), "",
      "Pat Receiver", std::string(39, 'y'), "2 Elm St",           "ANYTOWN ST 12345-6789",
  };
};

// Up and Down keep the position within a block of four lines but go to position 1 when they cross
// to the other block, whereas Tab keeps it even there. Enter and a character typed into position
// 40 lead to position 1 of the next line.
TEST_F(AddressEditor, WhereEachKeyLeadsTo) {
  const std::string kTab = "\t", kEnter = "\r";
  struct Case {
    const char* name;
    int16_t start;
    // The letters H and P and the signs ; and < and D have the codes 72, 80, 59, 60 and 68, which
    // are also the scan codes of Up, Down, F1, F2 and F10. They are typed into position 40 because
    // a mix-up would then show in the line reached.
    std::vector<std::string> script;
    Where expect;
  } cases[] = {
      {"start on line 1", 1, {}, {1, 1, 8}},
      {"start on line 5", 5, {}, {5, 1, 31}},
      {"Up on line 1 stays", 1, Repeat(kRight, 3) + Keys{kUp}, {1, 4, 8}},
      {"Up on line 3", 1, Keys{kDown, kDown, kRight, kRight, kUp}, {2, 3, 8}},
      {"Up on line 7", 5, Keys{kDown, kDown, kRight, kUp}, {6, 2, 31}},
      {"Up on line 5 goes to line 4 at the first column",
       5,
       Repeat(kRight, 5) + Keys{kUp},
       {4, 1, 8}},
      {"three more Ups reach line 1", 5, Repeat(kUp, 4), {1, 1, 8}},
      {"Down on line 4 goes to line 5 at the first column",
       1,
       Repeat(kDown, 3) + Keys{kRight, kRight, kDown},
       {5, 1, 31}},
      {"Down on line 1", 1, Keys{kRight, kDown}, {2, 2, 8}},
      {"Down on line 5", 5, Keys{kRight, kDown}, {6, 2, 31}},
      {"column 17 kept down and up",
       1,
       Keys{kDown} + Repeat(kRight, 16) + Keys{kDown, kUp},
       {2, 17, 8}},
      {"F1 on line 1 goes to line 2", 1, Keys{kRight, kF1}, {2, 2, 8}},
      {"F1 on line 3 stays", 1, Keys{kDown, kDown, kRight, kF1}, {3, 2, 8}},
      {"F1 on line 5 stays in the mailing column", 5, Keys{kRight, kF1}, {5, 2, 31}},
      {"F2 on line 3", 1, Keys{kDown, kDown, kRight, ExtendedKey(60)}, {4, 2, 8}},
      {"F10 on line 3", 1, Keys{kDown, kDown, kRight, ExtendedKey(68)}, {4, 2, 8}},
      {"F5 on line 7", 5, Keys{kDown, kDown, kRight, ExtendedKey(63)}, {8, 2, 31}},
      {"Enter on line 2", 1, Keys{kDown, kRight, kEnter}, {3, 1, 8}},
      {"Enter on line 4", 1, Repeat(kDown, 3) + Keys{kRight, kEnter}, {5, 1, 31}},
      {"Tab on line 2", 1, Keys{kDown, kRight, kTab}, {3, 2, 8}},
      {"PgUp moves down like Tab", 1, Keys{kDown, kRight, ExtendedKey(scan::kPgUp)}, {3, 2, 8}},
      {"PgDn", 1, Keys{kDown, kRight, ExtendedKey(scan::kPgDn)}, {3, 2, 8}},
      {"Ctrl+Home", 1, Keys{kDown, kRight, ExtendedKey(scan::kCtrlHome)}, {3, 2, 8}},
      {"Ctrl+End", 1, Keys{kDown, kRight, ExtendedKey(scan::kCtrlEnd)}, {3, 2, 8}},
      {"Tab on line 4 keeps the column on line 5",
       1,
       Repeat(kDown, 3) + Keys{kRight, kTab},
       {5, 2, 31}},
      {"End on a full line 3", 1, Keys{kDown, kDown, kEnd}, {4, 1, 8}},
      {"x typed into position 40 of line 6", 5, Keys{kDown, kEnd, "x"}, {7, 1, 31}},
      {"H typed into position 40 is not Up", 5, Keys{kDown, kEnd, "H"}, {7, 1, 31}},
      {"P typed into position 40 is not Down", 1, Repeat(kRight, 39) + Keys{"P"}, {2, 1, 8}},
      {"; typed into position 40 is not F1", 5, Keys{kDown, kEnd, ";"}, {7, 1, 31}},
      {"< typed into position 40 is not F2", 5, Keys{kDown, kEnd, "<"}, {7, 1, 31}},
      {"D typed into position 40 is not F10", 5, Keys{kDown, kEnd, "D"}, {7, 1, 31}},
      {"H typed into position 40 of line 4",
       1,
       Repeat(kDown, 3) + Repeat(kRight, 39) + Keys{"H"},
       {5, 1, 31}},
      {"unknown keys are ignored",
       1,
       Keys{kRight, ExtendedKey(133), ExtendedKey(134), ExtendedKey(15), "\x01", "\xff"},
       {1, 2, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program = shell::Program{};
    program.settings.addressFileName = kFile;
    console.Cls();
    EXPECT_EQ(RunUntilScriptEnds(c.start, c.script), c.expect);
  }
}

TEST_F(AddressEditor, MarkerAndField) {
  keys.Then([&] {
    const screen::Cell& marker = CellAt(12, 8);
    EXPECT_EQ(marker.ch, '>');
    EXPECT_EQ(marker.fg, 1);
    EXPECT_EQ(marker.bg, 7);
    EXPECT_TRUE(marker.blink);
    // The 40 positions of the field and the column after it, 41 in all, so leftovers behind the
    // name would show.
    EXPECT_EQ(Row(12, 9, 41), "Jo Sender" + std::string(32, ' '));
    EXPECT_EQ(CellAt(12, 9).fg, 1);
    EXPECT_EQ(CellAt(12, 9).bg, 7);
  });
  keys.Key(kDown).Then([&] {
    EXPECT_EQ(CellAt(12, 8).ch, ' ');
    EXPECT_FALSE(CellAt(12, 8).blink);
    EXPECT_EQ(CellAt(12, 8).bg, 7);
    EXPECT_EQ(CellAt(13, 8).ch, '>');
  });
  keys.Key(kDown).Key(kDown).Key(kDown).Then([&] {
    EXPECT_EQ(CellAt(16, 31).ch, '>');
    EXPECT_TRUE(CellAt(16, 31).blink);
    EXPECT_EQ(Row(16, 32, 12), "Pat Receiver");
  });
  keys.Key(kEsc);
  Run(1);
  EXPECT_EQ(CellAt(16, 31).ch, ' ');
}

TEST_F(AddressEditor, EscOnLine1EndsTheProgramWithoutSaving) {
  // A save would alter these bytes, by cutting trailing blanks, shortening the long line or adding
  // the last line end, so equality shows that nothing was written.
  const std::string original = "Jo Sender  \r\n" + std::string(50, 'q') + "\r\nno line end";
  dir.Write(kFile, original);
  program.settings.barcode = "123455";
  keys.Type("Changed").Key(kEsc);
  EXPECT_THROW(Run(1), runtime::ProgramEnd);
  EXPECT_EQ(dir.Read(kFile), original);
  EXPECT_EQ(files.Written(kFile), "");
  EXPECT_EQ(program.settings.barcode, "123455");
}

TEST_F(AddressEditor, EscOnLine1AfterStartingOnLine5) {
  const std::string original = dir.Read(kFile);
  keys.Type("Z").Key(kUp).Key(kUp).Key(kUp).Key(kUp).Type("W").Key(kEsc);
  EXPECT_THROW(Run(5), runtime::ProgramEnd);
  EXPECT_EQ(dir.Read(kFile), original);
}

TEST_F(AddressEditor, EscOnLaterLinesSavesAllEightLines) {
  double before = clock.Seconds();
  keys.Type("A").Key(kDown).Key(ExtendedKey(scan::kHome)).Type("2").Key(kEsc);
  Run(1);
  std::vector<std::string> expect = kLines;
  expect[0] = "Ao Sender";
  expect[1] = "2 Main St";
  EXPECT_EQ(dir.Read(kFile), Crlf(expect));
  // The last digit is a check digit that brings the sum to a multiple of ten: 1 to 9 add up to 45,
  // so 5 follows.
  EXPECT_EQ(program.settings.barcode, "1234567895");
  EXPECT_EQ(Row(15, 32, 16), "===1234567895===");
  EXPECT_EQ(CellAt(15, 32).fg, 1);
  EXPECT_EQ(CellAt(15, 32).bg, 7);
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_GE(clock.Seconds() - before, 0.5);
  EXPECT_TRUE(keys.Empty());
}

TEST_F(AddressEditor, EveryWayOffLine8EndsTheEdit) {
  const std::string full(40, 'z');
  struct Case {
    const char* name;
    std::vector<std::string> script;
    std::string line8;
    std::string saved8;
  } cases[] = {
      {"Down", {kDown}, "USA", "USA"},
      {"Esc", {kEsc}, "USA", "USA"},
      {"Enter", {"\r"}, "USA", "USA"},
      {"Tab", {"\t"}, "USA", "USA"},
      {"PgDn", {ExtendedKey(scan::kPgDn)}, "USA", "USA"},
      {"F2", {ExtendedKey(60)}, "USA", "USA"},
      {"F10", {ExtendedKey(68)}, "USA", "USA"},
      {"H typed into position 40", Repeat(kRight, 39) + Keys{"H"}, "USA",
       "USA" + std::string(36, ' ') + "H"},
      {"End on a full line", {kEnd}, full, full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = kLines;
    lines[6] = "ANYTOWN ST 12345";
    lines[7] = c.line8;
    WriteAddressFile(kFile, lines);
    // Emptied so that the value of the previous case can't pass for a newly computed one.
    program.settings.barcode = "";
    keys.Key(kDown).Key(kDown).Key(kDown);
    for (const std::string& key : c.script) keys.Key(key);
    Run(5);
    EXPECT_TRUE(keys.Empty());
    lines[7] = c.saved8;
    EXPECT_EQ(dir.Read(kFile), Crlf(lines));
    EXPECT_EQ(program.settings.barcode, "123455");
  }
}

TEST_F(AddressEditor, ARunWithoutChangesRewritesTheFileAndRecomputesTheBarcode) {
  program.settings.barcode = "OFF0";
  // The last line has no line end; saving gives it one.
  std::string bytes = Crlf(kLines);
  bytes.resize(bytes.size() - 2);
  dir.Write(kFile, bytes);
  keys.Key(kDown).Key(kEsc);
  Run(1);
  // What was written is checked as well as the content, to prove that the save took place though
  // no line was changed.
  EXPECT_EQ(files.Written(kFile), Crlf(kLines));
  EXPECT_EQ(dir.Read(kFile), Crlf(kLines));
  EXPECT_EQ(program.settings.barcode, "1234567895");
}

TEST_F(AddressEditor, FileWrittenByAnotherProgram) {
  // Both long lines exceed the field's 40 positions, and this one has blanks in positions 39 and
  // 40, so a cut followed by trimming would leave 38 characters.
  const std::string long5 = std::string(38, 'p') + "  " + "0123456789";  // 50 characters
  const std::string long6 = std::string(45, 'r') + "  end";
  const std::string control3 = "a\x01\x07\x7f z";
  std::vector<std::string> twelve = {"one",   "two",        control3, "  four", long5, long6,
                                     "seven", "TOWN 24680", "9",      "10",     "11",  "12"};
  WriteAddressFile(kFile, twelve);
  keys.Key(kEsc);
  Run(5);
  // Line 5 was reached but not changed: it is written back whole, as the lines after
  // the eighth are.
  EXPECT_EQ(dir.Read(kFile), Crlf(twelve));
  // The digits of 24680 add up to 20, already a multiple of ten, so the check digit is 0.
  EXPECT_EQ(program.settings.barcode, "246800");

  // Every line reached, none changed: the long ones stay whole; leading blanks stay.
  keys.Key(kUp).Key(kUp).Key(kUp).Key(kDown).Key(kDown).Key(kDown).Key(kDown).Key(kEsc);
  Run(5);
  EXPECT_EQ(dir.Read(kFile), Crlf(twelve));

  // A changed line is the field's: 40 characters at most, without trailing blanks.
  keys.Type("Q").Key(kDown).Key(kDown).Key(kEsc);
  // The Q replaces the first p. The field's 40 characters end in two blanks, which are trimmed, so
  // Q and 37 p remain and the digits beyond are lost.
  Run(5);
  EXPECT_EQ(dir.Read(kFile), Crlf({"one", "two", control3, "  four", "Q" + std::string(37, 'p'),
                                   long6, "seven", "TOWN 24680", "9", "10", "11", "12"}));
  // Typed over with what was there already is no change.
  keys.Key(kDown).Type("r").Key(kEsc);
  // The r falls on the r already there. The long sixth line stays whole, so a change is judged by
  // the text and not by a key having been typed.
  Run(5);
  EXPECT_EQ(dir.Read(kFile), Crlf({"one", "two", control3, "  four", "Q" + std::string(37, 'p'),
                                   long6, "seven", "TOWN 24680", "9", "10", "11", "12"}));
}

TEST_F(AddressEditor, EmptyFileLoadsAsEightEmptyLines) {
  dir.Write(kFile, "");
  keys.Key(kDown).Key(kEsc);
  Run(1);
  EXPECT_EQ(dir.Read(kFile), Crlf(Repeat("", 8)));
  // Without a ZIP code the text NONE FOUND takes the place of the digits and is followed by 0.
  EXPECT_EQ(program.settings.barcode, "NONE FOUND0");
}

TEST_F(AddressEditor, HelpToggles) {
  keys.Key(kF1).Then([&] {
    EXPECT_TRUE(program.state.helpShown);
    EXPECT_EQ(Row(2, 35, 46), kEditorHelpRow2);
    EXPECT_EQ(CellAt(13, 8).ch, '>');  // line 2
  });
  keys.Key(kF1).Then([&] {
    EXPECT_FALSE(program.state.helpShown);
    EXPECT_NE(Row(2, 35, 46), kEditorHelpRow2);
    EXPECT_EQ(CellAt(2, 35).bg, 1);         // the blue band of the title
    EXPECT_EQ(CellAt(13, 8).ch, '>');       // still line 2
    EXPECT_EQ(Row(12, 9, 9), "Jo Sender");  // the short title form leaves the rest
  });
  keys.Key(kF1).Then([&] { EXPECT_TRUE(program.state.helpShown); });
  keys.Key(kEsc);
  Run(1);
  // Leaving the editor does not take the panel away, so the caller finds it still shown.
  EXPECT_TRUE(program.state.helpShown);
  EXPECT_EQ(Row(2, 35, 46), kEditorHelpRow2);
}

TEST_F(AddressEditor, PanelLeftByTheMenuShowsTheEditorKeysAtEntry) {
  ShowHelpPanel(program.state, HelpForm::Menu);
  // Makes sure that the menu's form differs in this row; otherwise the check at the first key
  // would pass without any redraw.
  ASSERT_NE(Row(2, 35, 46), kEditorHelpRow2);
  keys.Then([&] { EXPECT_EQ(Row(2, 35, 46), kEditorHelpRow2); });
  keys.Key(kDown).Key(kEsc);
  Run(1);
}

TEST_F(AddressEditor, InformationScreenLeavesHelpShownAlone) {
  program.state.helpShown = false;
  keys.Key(ExtendedKey(68)).Then([&] {
    EXPECT_NE(Row(9), std::string(80, ' '));
    EXPECT_FALSE(program.state.helpShown);
    EXPECT_EQ(CellAt(13, 8).ch, '>');
  });
  keys.Key(kEsc);
  Run(1);
}

TEST_F(AddressEditor, F10OnLine8ShowsTheInformationScreenAndEndsEditing) {
  keys.Key(kDown).Key(kDown).Key(kDown).Key(ExtendedKey(scan::kF10));
  Run(5);
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(program.settings.barcode, "1234567895");
  // The rows are copied before the screen is cleared, since the comparison needs the banner drawn
  // again on the same console.
  std::vector<std::string> shown;
  for (int row = 1; row <= 9; ++row) shown.push_back(Row(row));
  // The same banner as the information screen draws on a cleared screen.
  console.Cls();
  ShowInfoScreen();
  for (int row = 1; row <= 9; ++row)
    EXPECT_EQ(shown[static_cast<size_t>(row - 1)], Row(row)) << row;
  // Guards against two blank screens comparing equal.
  EXPECT_NE(shown[8], std::string(80, ' '));
}

TEST_F(AddressEditor, InsertModeCarriesOverLinesButNotRuns) {
  keys.Key(ExtendedKey(scan::kIns)).Key(kDown).Then([&] { EXPECT_EQ(Row(20, 20, 6), "INSERT"); });
  // In insert mode the X pushes the line to the right instead of replacing the 1.
  keys.Type("X").Key(kEsc);
  Run(1);
  EXPECT_EQ(LoadLine(2), "X1 Main St");

  // The second run starts typing over again, so the Y replaces the X saved by the first.
  keys.Then([&] { EXPECT_EQ(Row(20, 20, 6), "\xCDOVER\xCD"); });
  keys.Key(kDown).Type("Y").Key(kEsc);
  Run(1);
  EXPECT_EQ(LoadLine(2), "Y1 Main St");
}

}  // namespace
}  // namespace quamo::shell
