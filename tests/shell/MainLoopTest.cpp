// The main loop of shell/MainLoop: the command line, the picture, the menu and whole runs
// on the test seams.

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "screen/Keyboard.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainLoop.h"
#include "shell/MainMenu.h"
#include "shell/Program.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

using screen::ExtendedKey;
using test::ScriptEnded;

// The tail becomes a file name in steps: leading blanks go, a missing name becomes QUAMO, a
// missing extension becomes .ADD, and the last path part is put in capitals. The message begins
// with ">>>" when the default name was used and with "<<<" when just the extension was added. "x "
// keeps its trailing blank and gives "X .ADD". In "old.d/work" the dot belongs to the directory
// and does not count as an extension. A backslash does not separate directories, so
// "c:\mail\home.txt" is capitalised as a whole, and the byte 0x82 stays as it is.
TEST(CommandLine, AddressFileNameAndMessage) {
  struct Case {
    const char* tail;
    const char* name;
    const char* message;
  } cases[] = {
      {"", "QUAMO.ADD", ">>>QUAMO.ADD"},
      {"   ", "QUAMO.ADD", ">>>QUAMO.ADD"},
      {"carloan", "CARLOAN.ADD", "<<<CARLOAN.ADD"},
      {"  carloan", "CARLOAN.ADD", "<<<CARLOAN.ADD"},
      {"c:\\mail\\home.txt", "C:\\MAIL\\HOME.TXT", ""},
      {"LONGNAME9", "LONGNAME9.ADD", "<<<LONGNAME9.ADD"},
      {".ADD", "QUAMO.ADD", ""},
      // The rules hold for the last part of a path; the directories stay as typed.
      {"/home/me/mail/home.add", "/home/me/mail/HOME.ADD", ""},
      {"./mine.add", "./MINE.ADD", ""},
      {"/home/me/mail/myaddress", "/home/me/mail/MYADDRESS.ADD", "<<</home/me/mail/MYADDRESS.ADD"},
      {"nodir/x", "nodir/X.ADD", "<<<nodir/X.ADD"},
      {"old.d/work", "old.d/WORK.ADD", "<<<old.d/WORK.ADD"},
      {"mail/.ADD", "mail/QUAMO.ADD", ""},
      {"mail/", "mail/QUAMO.ADD", ">>>mail/QUAMO.ADD"},
      {"abcdefgh", "ABCDEFGH.ADD", "<<<ABCDEFGH.ADD"},
      {"x ", "X .ADD", "<<<X .ADD"},
      {"caf\x82", "CAF\x82.ADD", "<<<CAF\x82.ADD"},
  };
  for (const Case& c : cases) {
    CommandLineChoice choice = ChooseAddressFile(c.tail);
    EXPECT_EQ(choice.addressFileName, c.name) << c.tail;
    EXPECT_EQ(choice.message, c.message) << c.tail;
  }
}

TEST(Barcode, ToggleSwapsWithTheSavedValue) {
  Program program;
  std::string barcode = "123455";
  // The field and barcodeSaved change places, so a second toggle brings back exactly what was
  // there. That holds for "NONE FOUND0" too, which is treated like any other value.
  ToggleBarcode(program.state, barcode);
  EXPECT_EQ(barcode, "OFF0");
  EXPECT_EQ(program.state.barcodeSaved, "123455");
  ToggleBarcode(program.state, barcode);
  EXPECT_EQ(barcode, "123455");
  barcode = "NONE FOUND0";
  ToggleBarcode(program.state, barcode);
  EXPECT_EQ(barcode, "OFF0");
  ToggleBarcode(program.state, barcode);
  EXPECT_EQ(barcode, "NONE FOUND0");
}

// Common ground for tests of the picture, the menu and whole runs. A test queues its keys and
// checks first and then calls Run or Menu, which use them up; a check queued with keys.Then runs
// when the program comes to wait for its next key.
class Shell : public test::SessionTest {
 protected:
  void WriteDefaultFile() {
    WriteAddressFile("QUAMO.ADD", {"Jo Sender", "1 Main St", "", "", "Pat Receiver", "2 Elm St", "",
                                   "ANYTOWN ST 12345"});
  }
  // Leaves the address editor that the program enters at start-up and on Esc:
  // Down on every line moves on, and Down on line 8 ends the edit.
  void LeaveEditor() {
    // 80 is the scan code of the Down key; one press is needed for each of the eight address
    // lines.
    for (int i = 0; i < 8; ++i) keys.Extended(80);
  }
  // Runs the whole program until it ends or the script runs out; no screen of it
  // may scroll on the way.
  int Run(const std::string& tail = "") {
    int status = -1;
    try {
      RunQuamo(program, tail);
    } catch (const runtime::ProgramEnd& end) {
      status = end.status;
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(console.Scrolls(), 0u);
    return status;
  }
  // The menu over the given settings; the key it returned.
  std::string Menu(const std::string& typeface, int16_t envelopeType,
                   const std::string& outputDevice, const std::string& returnPointSize,
                   const std::string& mailingPointSize, const std::string& barcode) {
    // The number of copies is not a parameter; it keeps the value the test or the program gave it.
    print::PrintSettings& s = program.settings;
    s.typeface = typeface;
    s.envelopeType = envelopeType;
    s.outputDevice = outputDevice;
    s.returnPointSize = returnPointSize;
    s.mailingPointSize = mailingPointSize;
    s.barcode = barcode;
    MainMenuScreen(program);
    return program.state.menuChoice;
  }
};

// The outline takes rows 11 to 20 and columns 6 to 74. Its shadow is moved one cell down and to
// the right, so column 75 is black from row 12 on, while row 11 there is still the grey field.
TEST_F(Shell, EnvelopeFrameCellForCell) {
  WriteDefaultFile();
  EnvelopeFrame(program.settings);
  for (int r = 10; r <= 22; ++r) {
    EXPECT_EQ(CellAt(r, 1).bg, 7) << r;
    EXPECT_EQ(CellAt(r, 80).bg, 7) << r;
  }
  EXPECT_EQ(Row(11, 6, 69), "\xC9" + std::string(67, '\xCD') + "\xBB");
  EXPECT_EQ(Row(20, 6, 69), "\xC8" + std::string(67, '\xCD') + "\xBC");
  EXPECT_EQ(CellAt(11, 6).fg, 0);
  EXPECT_EQ(CellAt(12, 75).bg, 0);  // shadow
  EXPECT_EQ(CellAt(21, 76).bg, 0);
  EXPECT_EQ(CellAt(11, 75).bg, 7);
  EXPECT_EQ(Row(12, 66, 5), "\xC9\xCD\xCD\xCD\xBB");  // stamp
  // 0x9B is the cent sign of code page 437.
  EXPECT_EQ(Row(13, 67, 3), "29\x9B");
  EXPECT_EQ(CellAt(13, 67).fg, 1);
  EXPECT_EQ(CellAt(13, 67).bg, 7);
  EXPECT_EQ(CellAt(15, 71).bg, 7) << "the stamp's shadow is grey on grey";
  EXPECT_EQ(Row(12, 9, 9), "Jo Sender");
  EXPECT_EQ(Row(13, 9, 9), "1 Main St");
  EXPECT_EQ(Row(16, 32, 12), "Pat Receiver");
  EXPECT_EQ(Row(19, 32, 16), "ANYTOWN ST 12345");
  EXPECT_EQ(CellAt(16, 32).fg, 1);
  EXPECT_EQ(Row(21, 9, 7), "F1=HELP");
  EXPECT_EQ(Row(21, 50, 22), "Address File=QUAMO.ADD");
  EXPECT_EQ(CellAt(21, 9).fg, 8);
  EXPECT_EQ(CellAt(21, 9).bg, 0);
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(CellAt(23, 1).bg, 0) << "nothing below row 22";
}

// The arguments give row and column of the return block and then of the mailing block. A file with
// three lines leaves the remaining places blank, and one with more than eight has the surplus
// ignored.
TEST_F(Shell, AddressBlocksShowWhatTheFileHas) {
  WriteAddressFile("QUAMO.ADD", {"one", "two", "three"});
  dir.Write("LONG.ADD",
            "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\nNINTH\r\n" + std::string(60, 'L') + "\r\n");
  console.Color(1, 7);
  ShowAddressBlocks(12, 9, 16, 32, "QUAMO.ADD");
  EXPECT_EQ(Row(14, 9, 5), "three");
  EXPECT_EQ(Row(15, 9, 5), "     ");
  EXPECT_EQ(Row(16, 32, 5), "     ");
  // Without this the first file's text would still stand there and could hide a line that was not
  // drawn.
  console.Cls();
  ShowAddressBlocks(12, 9, 16, 32, "LONG.ADD");
  EXPECT_EQ(Row(19, 32, 1), "8");
  EXPECT_EQ(Row(20, 32, 5), "     ") << "a ninth line is never shown";
}

// A long line is shown from its place to the last cell of its own row and no further:
// nothing of it wraps over the lines below, the outline or the status line.
TEST_F(Shell, ALongAddressLineStopsAtTheEndOfItsRow) {
  std::string huge;
  // A line of 1 MiB. The alphabet repeats through it, so a text starting at the wrong place would
  // not match.
  for (size_t i = 0; i < (1u << 20); ++i) huge += static_cast<char>('A' + i % 26);
  // From column 32 there is room for 80 - 32 + 1 = 49 characters, so 49 fit exactly and 50 lose
  // one; from column 9 there is room for 72.
  struct Case {
    size_t line;  // from 0
    std::string text;
    int top, left;
  } cases[] = {
      {0, huge.substr(0, 100), 12, 9}, {0, huge, 12, 9},  {4, huge.substr(0, 50), 16, 32},
      {4, huge.substr(0, 49), 16, 32}, {7, huge, 19, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line + 1) + ": " + std::to_string(c.text.size()));
    std::vector<std::string> lines = {"Jo Sender",    "1 Main St", "", "",
                                      "Pat Receiver", "2 Elm St",  "", ""};
    lines[c.line] = c.text;
    WriteAddressFile("QUAMO.ADD", lines);
    console.Cls();
    EnvelopeFrame(program.settings);
    EXPECT_EQ(console.Scrolls(), 0u);
    const int room = 80 - c.left + 1;
    EXPECT_EQ(Row(c.top, c.left, room), c.text.substr(0, static_cast<size_t>(room)));
    // The last cell must hold the address colours, which shows that the text really reaches column
    // 80, across the outline and its shadow.
    EXPECT_EQ(CellAt(c.top, 80).fg, 1);
    EXPECT_EQ(CellAt(c.top, 80).bg, 7);
    // The row below is the picture's, the next line's text in its place.
    EXPECT_EQ(Row(c.top + 1, 1, 5), "     ");
    EXPECT_EQ(CellAt(c.top + 1, 6).ch, c.top + 1 == 20 ? 0xC8 : 0xBA)
        << "the outline on the row below";
    // Rows 13 and 17 lie directly under the long lines of the first and second block, where a
    // wrapped remainder would land first.
    EXPECT_EQ(Row(13, 9, 10), "1 Main St ");
    EXPECT_EQ(Row(17, 32, 9), "2 Elm St ");
    EXPECT_EQ(Row(20, 7, 67), std::string(67, '\xCD')) << "the outline's lower edge";
    EXPECT_EQ(Row(21, 9, 7), "F1=HELP");
    EXPECT_EQ(Row(21, 50, 22), "Address File=QUAMO.ADD");
    EXPECT_EQ(Row(24), std::string(80, ' '));
    EXPECT_EQ(Row(25), std::string(80, ' '));
  }
}

TEST_F(Shell, MainMenuCellForCell) {
  // Menu() does not set the copies, so the test does it to have a known value in row 16.
  program.settings.copies = "1";
  keys.Key("x");
  std::string choice;
  choice = Menu("UNIVERSE", 1, "LPT1", "12", "16", "1234567895");
  EXPECT_EQ(choice, "x");
  EXPECT_EQ(Row(12, 11, 22), "(0) Print the envelope");
  EXPECT_EQ(Row(13, 11, 25), "(1) Typeface   = UNIVERSE");
  EXPECT_EQ(Row(14, 11, 28), "(2) Font Sizes = 12pt & 16pt");
  EXPECT_EQ(Row(15, 11, 24), "(3) Envelope   = COM #10");
  EXPECT_EQ(Row(16, 11, 18), "(4) Copies     = 1");
  EXPECT_EQ(Row(12, 40, 26), "(5) Return address  (edit)");
  EXPECT_EQ(Row(13, 40, 26), "(6) Mailing address (edit)");
  EXPECT_EQ(Row(14, 40, 27), "(7) Output= HP LJIII: LPT1 ");
  // The last character of the field is shown as the check digit: "1234567895" becomes "123456789
  // check 5", just as "OFF0" becomes "OFF check 0".
  EXPECT_EQ(Row(15, 40, 29), "(8) Barcode 123456789 check 5");
  EXPECT_EQ(Row(16, 40, 26), "(9) eXit without printing ");
  EXPECT_EQ(Row(17, 11, 23), "ENTER YOUR CHOICE (0) :");
  EXPECT_EQ(CellAt(17, 11).fg, 14);
  EXPECT_EQ(CellAt(17, 35).ch, ' ') << "the blinking block is removed after the key";
  // Hot letters in yellow, the rest bright white, all on red.
  auto hot = [&](int r, int c) { return CellAt(r, c).fg == 14; };
  EXPECT_TRUE(hot(12, 15));   // P
  EXPECT_FALSE(hot(12, 16));  // r
  EXPECT_TRUE(hot(14, 15));   // F
  EXPECT_TRUE(hot(14, 20));   // S
  EXPECT_FALSE(hot(16, 44));  // e
  EXPECT_TRUE(hot(16, 45));   // X of eXit
  EXPECT_FALSE(hot(14, 52));  // the H of "= HP LJIII:" is plain
  EXPECT_FALSE(hot(13, 28));  // the value UNIVERSE is plain white
  EXPECT_EQ(CellAt(13, 28).fg, 15);
  EXPECT_EQ(CellAt(13, 28).bg, 4);
  EXPECT_EQ(Row(11, 8, 63), "\xC9" + std::string(61, '\xCD') + "\xBB");
  EXPECT_EQ(CellAt(19, 72).bg, 0);
  EXPECT_FALSE(console.CursorVisible());
}

TEST_F(Shell, MenuShowsTheBlinkingBlockWhileWaiting) {
  // Runs while the menu waits for its key, the one time the block is on the screen; after the key
  // it is gone.
  keys.Then([&] {
    EXPECT_EQ(CellAt(17, 35).ch, 0xDB);
    EXPECT_TRUE(CellAt(17, 35).blink);
    EXPECT_EQ(CellAt(17, 35).fg, 14);
    EXPECT_EQ(CellAt(17, 35).bg, 4);
  });
  keys.Key("0");
  std::string choice;
  choice = Menu("CG TIMES", 4, "QUAMO.PRT", "9", "34", "OFF0");
  // The print file's name follows the colon directly, while a port has a blank on both sides.
  EXPECT_EQ(Row(14, 40, 30), "(7) Output= HP LJIII:QUAMO.PRT");
  EXPECT_EQ(Row(15, 40, 23), "(8) Barcode OFF check 0");
}

// A job to a port takes that port's shift; the print file is never shifted.
TEST(JobSettings, APortsJobHasItsShiftThePrintFileNone) {
  Program program;
  // Shifts are held in units of 1/720 inch: 0.1 inch is 72 and -0.05 inch is -36. The first number
  // moves to the right, the second down.
  program.lpt1Shift = {72, -36, "0.1in -0.05in"};
  program.lpt2Shift = {-10, 5, "x"};
  program.settings.copies = "4";
  const struct {
    const char* device;
    int right, down;
  } cases[] = {{"LPT1", 72, -36}, {"LPT2", -10, 5}, {"QUAMO.PRT", 0, 0}};
  for (const auto& c : cases) {
    program.settings.outputDevice = c.device;
    // The shift goes into the job's own copy of the settings. Written into program.settings, it
    // would stay there when the output is changed to another device.
    const print::PrintSettings job = JobSettings(program);
    EXPECT_EQ(job.shift.right, c.right) << c.device;
    EXPECT_EQ(job.shift.down, c.down) << c.device;
    EXPECT_EQ(job.copies, "4");
    EXPECT_EQ(program.settings.shift.right, 0) << "the run's settings stay unshifted";
  }
}

// Digits become the letter of their item, so the main loop has one value for both ways of
// choosing. Enter counts as 0, the choice offered in the prompt. Other keys come back unchanged,
// and the case is kept: "s" is not the same as "S".
TEST_F(Shell, MenuKeysAreNormalised) {
  struct Case {
    std::string key, choice;
  } cases[] = {
      {"1", "T"},  {"2", "F"}, {"3", "E"}, {"4", "C"},       {"5", "R"},
      {"6", "M"},  {"7", "O"}, {"8", "B"}, {"9", "X"},       {"0", "0"},
      {"\r", "0"}, {"s", "s"}, {"q", "q"}, {"\x1b", "\x1b"}, {ExtendedKey(72), ExtendedKey(72)}};
  for (const Case& c : cases) {
    keys.Key(c.key);
    std::string choice;
    choice = Menu("UNIVERSE", 1, "LPT2", "12", "16", "NONE FOUND0");
    EXPECT_EQ(choice, c.choice) << c.key;
  }
  // Checks the screen left by the last pass of the loop, where the two-word text is split from its
  // check digit in the same way as a number.
  EXPECT_EQ(Row(14, 40, 26), "(7) Output= HP LJIII: LPT2");
  EXPECT_EQ(Row(15, 40, 30), "(8) Barcode NONE FOUND check 0");
}

TEST_F(Shell, F1InTheMenuShowsTheHelpPanelForTheMenu) {
  // 59 is the scan code of F1. The menu draws the panel itself and still returns the key to its
  // caller.
  keys.Extended(59);
  std::string choice;
  choice = Menu("UNIVERSE", 1, "LPT1", "12", "16", "OFF0");
  EXPECT_EQ(choice, ExtendedKey(59));
  EXPECT_TRUE(program.state.helpShown);
  EXPECT_EQ(Row(2, 35, 46), "*Make your selection by choosing a number     ");
}

// The missing file raises an error that the handler settles by creating it, which is why
// errorCount is 1 although the user sees no message. Everything is queued before Run, since the
// program takes keys from the script alone.
TEST_F(Shell, StartUpWritesTheMessageAndCreatesAMissingFile) {
  keys.Then([&] {
    // The editor's first key: the new file is on the picture, silently.
    EXPECT_EQ(Row(16, 32, 9), "Pellimore");
    for (int r : {12, 13, 14, 15}) EXPECT_EQ(Row(r, 9, 20), std::string(20, ' ')) << r;
    for (int r : {17, 18, 19}) EXPECT_EQ(Row(r, 32, 20), std::string(20, ' ')) << r;
    EXPECT_EQ(Row(21, 50, 24), "Address File=CARLOAN.ADD");
    EXPECT_EQ(program.state.errorCount, 1);
    for (int r = 10; r <= 25; ++r)
      EXPECT_EQ(Row(r).find("error"), std::string::npos) << "no message, row " << r;
  });
  LeaveEditor();
  keys.Key("x");
  EXPECT_EQ(Run("carloan"), 0);
  EXPECT_EQ(program.settings.addressFileName, "CARLOAN.ADD");
  // The new file has eight lines, with the name in the fifth, the first line of the mailing
  // address.
  EXPECT_EQ(dir.Read("CARLOAN.ADD"), "\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n");
  EXPECT_EQ(Row(1), std::string(80, ' ')) << "ExitProgram clears the screen";
}

TEST_F(Shell, ExistingFileIsShownInThePictureUnderTheMenu) {
  WriteDefaultFile();
  // Set inside the queued check and tested after the run, so the test cannot pass with that check
  // left out.
  bool checked = false;
  LeaveEditor();
  keys.Then([&] {
    checked = true;
    EXPECT_EQ(Row(21, 50, 22), "Address File=QUAMO.ADD");
    EXPECT_EQ(CellAt(22, 1).bg, 7) << "the envelope field below the menu";
    EXPECT_EQ(Row(13, 28, 8), "UNIVERSE");
    EXPECT_EQ(Row(16, 28, 1), "1");
    EXPECT_EQ(program.state.errorCount, 0);
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(program.settings.addressFileName, "QUAMO.ADD");
}

// A name that does not fit after "Address File=" in columns 63 to 80 shows its end behind
// the cut mark, through the editor and the menu alike, and nothing runs onto row 22.
class StatusLineName : public Shell, public ::testing::WithParamInterface<int> {};

// "Address File=" takes 13 cells from column 50, which leaves 18, columns 63 to 80. A name of 18
// characters is shown whole; one of 19 is shown as the cut mark and its last 17 characters.
TEST_P(StatusLineName, FitsInItsRow) {
  const int length = GetParam();
  std::string folder;
  // "/HOME.ADD" has nine characters, so the folder supplies the rest of the wanted length. For 259
  // that is 250, still within the 255 bytes that common file systems allow for one name.
  for (int i = 0; i < length - 9; ++i) folder += static_cast<char>('0' + i % 10);
  const std::string name = folder + "/HOME.ADD";
  ASSERT_EQ(name.size(), static_cast<size_t>(length));
  std::filesystem::create_directory(dir / folder);
  WriteAddressFile(
      name, {"Jo Sender", "1 Main St", "", "", "Pat Receiver", "2 Elm St", "", "ANYTOWN ST 12345"});
  const std::string shown =
      "Address File=" + (length <= 18 ? name : "\xAE" + name.substr(name.size() - 17));
  std::vector<std::string> below;  // rows 23 to 25, as the title screen left them
  // Runs twice, in the editor and then in the menu. The first call stores rows 23 to 25, and the
  // second must find them unchanged.
  auto statusLine = [&] {
    EXPECT_EQ(Row(21, 50, 31), shown + std::string(31 - shown.size(), ' '));
    EXPECT_EQ(CellAt(21, 63).fg, 8);
    // The cell carries a flag of its own for the cut, so the mark can be told from an ordinary
    // 0xAE character.
    EXPECT_EQ(CellAt(21, 63).ellipsis, length > 18) << "the cut shows as one \u2026 cell";
    for (int column = 64; column <= 80; ++column) EXPECT_FALSE(CellAt(21, column).ellipsis);
    EXPECT_EQ(CellAt(21, 63).bg, 0);
    EXPECT_EQ(Row(22), std::string(80, ' ')) << "row 22 is the grey field";
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(CellAt(22, column).bg, 7) << column;
    std::vector<std::string> rows;
    for (int row = 23; row <= 25; ++row) rows.push_back(Row(row));
    if (below.empty()) below = rows;
    EXPECT_EQ(rows, below) << "nothing written below row 22";
    for (const std::string& row : rows) EXPECT_EQ(row.find("HOME.ADD"), std::string::npos) << row;
  };
  keys.Then([&] {  // the editor's first key
    statusLine();
    EXPECT_EQ(Row(12, 9, 9), "Jo Sender");
    EXPECT_EQ(Row(16, 32, 12), "Pat Receiver");
    EXPECT_EQ(Row(19, 32, 16), "ANYTOWN ST 12345");
  });
  LeaveEditor();
  keys.Then(statusLine);  // the menu over the picture
  keys.Key("X");
  EXPECT_EQ(Run(name), 0);
}

// 18 is the longest name that fits and 19 the shortest that is cut; the other two are far longer
// than a screen row and wider than any single field.
INSTANTIATE_TEST_SUITE_P(Lengths, StatusLineName, ::testing::Values(18, 19, 98, 259));

TEST_F(Shell, AUtf8FileNameAndFileAreShownByTheirGlyphs) {
  // The name and the first address line hold letters that code page 437 has; the euro sign is not
  // in it and appears as a question mark.
  dir.Write("\xC3\xA4\xC3\xB6\xC3\xBC.add", "Ren\xC3\xA9\n\n\n\n\xE2\x82\xAC Pat\n\n\n\n");
  bool checked = false;
  keys.Then([&] {
    checked = true;
    // The three bytes are the capital letters with umlaut. Just the name shown is capitalised this
    // way: the file is still found under its lower-case name on disk.
    EXPECT_EQ(Row(21, 50, 20), "Address File=\x8E\x99\x9A.ADD") << "\u00C4\u00D6\u00DC.ADD";
    EXPECT_EQ(Row(12, 9, 5), "Ren\x82 ");
    EXPECT_EQ(Row(16, 32, 6), "? Pat ");
  });
  LeaveEditor();
  keys.Key("x");
  EXPECT_EQ(Run("\xC3\xA4\xC3\xB6\xC3\xBC.add"), 0);
  EXPECT_TRUE(checked);
  // Passing through the editor without a change must leave the file's bytes alone, including its
  // UTF-8 letters and its bare line feeds.
  EXPECT_EQ(dir.Read("\xC3\xA4\xC3\xB6\xC3\xBC.add"),
            "Ren\xC3\xA9\n\n\n\n\xE2\x82\xAC Pat\n\n\n\n");
}

TEST_F(Shell, CopiesPromptTakesTheLineOrOne) {
  WriteDefaultFile();
  LeaveEditor();
  // Only digits are taken: the number goes into the job as typed.
  keys.Key("c").Type("x3 -x2").Key("\r");
  keys.Then([&] {
    EXPECT_EQ(program.settings.copies, "32");
    EXPECT_EQ(Row(16, 28, 4), "32  ");
  });
  // Enter alone does not keep the earlier 32 but sets one copy.
  keys.Key("4").Key("\r");
  keys.Then([&] { EXPECT_EQ(program.settings.copies, "1"); });
  // The digit works like X and ends the run with status 0.
  keys.Key("9");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Shell, TheStartValuesOfQuamoConfAreTheMenusFirstSettings) {
  WriteDefaultFile();
  // The values go into program.start and not into program.settings: the run copies them over when
  // it begins, and the check at the menu looks at the copy.
  program.start.typeface = "CG TIMES";
  program.start.copies = "3";
  program.start.envelopeType = 4;
  program.start.outputDevice = "QUAMO.PRT";
  program.barcodeAtStart = false;
  bool checked = false;
  LeaveEditor();
  keys.Then([&] {
    checked = true;
    EXPECT_EQ(program.settings.typeface, "CG TIMES");
    EXPECT_EQ(program.settings.copies, "3");
    EXPECT_EQ(program.settings.envelopeType, 4);
    EXPECT_EQ(program.settings.outputDevice, "QUAMO.PRT");
    EXPECT_EQ(program.settings.barcode, "OFF0") << "the bar-code switch starts off";
    EXPECT_EQ(Row(13, 28, 8), "CG TIMES");
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(Shell, BarcodeSwitchSurvivesAnEditOfTheAddress) {
  WriteDefaultFile();
  LeaveEditor();
  // The ZIP code 12345 gets the check digit 5, because 1+2+3+4+5 is 15 and 5 more makes it a
  // multiple of ten.
  keys.Then([&] { EXPECT_EQ(program.settings.barcode, "123455"); });
  keys.Key("b");
  keys.Then([&] {
    EXPECT_EQ(program.settings.barcode, "OFF0");
    // The user's wish is kept apart from the field's text; this flag is what lets the switch hold
    // when an edit puts new digits into the field.
    EXPECT_FALSE(program.state.barcodeWanted);
    // An edit of the mailing address puts new digits into the field...
    program.settings.barcode = "543215";
  });
  // A key with no meaning in the menu, used to make the main loop go round once and apply the
  // switch again.
  keys.Key("q");
  keys.Then([&] {
    // ...which the next menu cycle switches off again, keeping them for later.
    EXPECT_EQ(program.settings.barcode, "OFF0");
    EXPECT_EQ(program.state.barcodeSaved, "543215");
    EXPECT_EQ(Row(15, 40, 23), "(8) Barcode OFF check 0");
  });
  keys.Key("B");
  keys.Then([&] {
    EXPECT_EQ(program.settings.barcode, "543215");
    EXPECT_TRUE(program.state.barcodeWanted);
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Shell, EscapeGoesBackToTheEditorAndResetsTheCount) {
  WriteDefaultFile();
  LeaveEditor();
  // Set by hand at the menu, to be found cleared once Esc has led through the editor and back.
  keys.Then([&] { program.state.errorCount = 3; });
  keys.Key("\x1b");
  // The program is in the address editor again after Esc, so the menu is reached by leaving it a
  // second time.
  LeaveEditor();
  keys.Then([&] { EXPECT_EQ(program.state.errorCount, 0); });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Shell, UnknownKeysRedrawTheMenuOnly) {
  WriteDefaultFile();
  LeaveEditor();
  // Marks outside the menu box, where only EnvelopeFrame would draw.
  auto mark = [&] {
    screen::Console::Position at = console.SavePosition();
    console.Locate(22, 1);
    console.Print("#");
    console.Locate(20, 74);
    console.Print("#");
    console.RestorePosition(at);
  };
  auto marked = [&] { return CellAt(22, 1).ch == '#' && CellAt(20, 74).ch == '#'; };
  std::vector<bool> kept;
  // Each check is queued behind a key and looks at the screen after that key was handled. The
  // three keys are a plain letter, F1 and the character 3; the marks would be gone if one of them
  // had the whole picture drawn again.
  keys.Then(mark).Key("q");
  keys.Then([&] { kept.push_back(marked()); }).Key(ExtendedKey(59));
  keys.Then([&] { kept.push_back(marked()); }).Key("\x03");
  keys.Then([&] {
    kept.push_back(marked());
    EXPECT_EQ(Row(12, 11, 22), "(0) Print the envelope") << "the menu itself is drawn again";
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(kept, (std::vector<bool>{true, true, true}));
}

TEST_F(Shell, LowerCaseSOpensThePointSizeDialog) {
  WriteDefaultFile();
  LeaveEditor();
  // The return size is asked first and the mailing size second. Two digits fill a field, so no
  // Enter stands between them, and Y accepts both.
  keys.Key("s").Type("10").Type("20").Key("Y");
  keys.Then([&] {
    EXPECT_EQ(program.settings.returnPointSize, "10");
    EXPECT_EQ(program.settings.mailingPointSize, "20");
    EXPECT_EQ(Row(14, 11, 28), "(2) Font Sizes = 10pt & 20pt");
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
}

// 0, P and Enter print after the ready box; Esc there prints nothing and redraws the frame.
TEST_F(Shell, PrintKeysAndEscapeOnTheReadyBox) {
  WriteDefaultFile();
  LeaveEditor();
  // Counts the jobs by how often the receiver's name occurs in what was written to LPT1; each job
  // holds it once.
  auto jobs = [&] {
    const std::string bytes = files.Written("LPT1");
    int n = 0;
    for (size_t at = bytes.find("Pat Receiver"); at != std::string::npos;
         at = bytes.find("Pat Receiver", at + 1))
      ++n;
    return n;
  };
  std::vector<int> counts;
  for (const char* key : {"0", "p", "\r"}) {
    // The key opens the ready box, and the "x" queued below confirms it. The checks between them
    // run while the box is on the screen.
    keys.Key(key);
    keys.Then([&] {
      EXPECT_EQ(Row(11, 34, 25), "   PLACE ENVELOPE FACE-UP") << "the ready box";
      EXPECT_EQ(Row(16, 32, 12), "Pat Receiver") << "over a fresh envelope picture";
    });
    keys.Key("x");
    keys.Then([&] {
      counts.push_back(jobs());
      EXPECT_EQ(program.state.errorCount, 0);
    });
  }
  keys.Key("0");
  // Puts a mark into the grey field outside the box. If it is gone after Esc, the frame was really
  // drawn again and not just the menu.
  keys.Then([&] {
    screen::Console::Position at = console.SavePosition();
    console.Locate(22, 1);
    console.Print("#");
    console.RestorePosition(at);
  });
  keys.Key("\x1b");
  keys.Then([&] {
    counts.push_back(jobs());
    // After Esc the choice is "1" and no longer the "0" that opened the box.
    EXPECT_EQ(program.state.menuChoice, "1");
    EXPECT_EQ(CellAt(22, 1).ch, ' ') << "the frame is drawn again";
    EXPECT_EQ(CellAt(22, 1).bg, 7);
    EXPECT_EQ(Row(11, 34, 25).find("PLACE"), std::string::npos) << "the menu covers the box";
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
  // One more job for each of the three print keys, and none for the fourth attempt, which was left
  // with Esc.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(Shell, FourPrinterErrorsInEachJobNeverEndTheProgram) {
  using Op = test::FailingFileSystem::Op;
  WriteDefaultFile();
  auto fourFailures = [&] {
    // Makes four writes to LPT1 fail, one less than the count that ends the program. The following
    // retry then gets through.
    files.FailOn({Op::Write, "LPT1", runtime::code::kOutOfPaper, "LPT1    ", 4, 0});
  };
  LeaveEditor();
  std::vector<std::string> boxes;
  for (int job = 0; job < 2; ++job) {
    // "0" chooses printing and Enter passes the ready box; the four keys queued below answer the
    // error boxes.
    keys.Then(fourFailures).Key("0").Key("\r");
    for (int i = 0; i < 4; ++i) keys.Then([&] { boxes.push_back(Row(18, 19, 17)); }).Key("\r");
  }
  keys.Then([&] { EXPECT_EQ(program.state.errorCount, 0); });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
  // Eight failures in one run are more than the five that stop the program, so it can reach its
  // end just because the count is cleared between the jobs.
  EXPECT_EQ(files.Failed(), 8);
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(boxes[3], "That's 4 Error(s)");
  EXPECT_EQ(boxes[4], "That's 1 Error(s)") << "the count starts again after a job";
  EXPECT_EQ(boxes[7], "That's 4 Error(s)");
}

TEST_F(Shell, TheClockRunsWhileTheMenuWaits) {
  WriteDefaultFile();
  clock.Set(9 * 3600 + 5 * 60 + 7.7);
  LeaveEditor();
  // Lets two seconds pass on the test's clock while the menu waits, with no key to wake it.
  keys.Wait(2.0);
  keys.Then([&] {
    std::string shown = Row(1, 73, 8);
    ASSERT_EQ(shown.substr(0, 6), "09:05:");
    double second = std::stoi(shown.substr(6));
    double now = clock.Seconds() - (9 * 3600 + 5 * 60);
    // Shown once a second, rounded to the nearest second.
    EXPECT_LE(second, now + 0.5);
    EXPECT_GE(second, now - 1.5);
  });
  keys.Key("X");
  EXPECT_EQ(Run(), 0);
}

TEST_F(Shell, PrintFileInAMissingDirectoryNeverTouchesTheAddressFile) {
  WriteDefaultFile();
  const std::string before = dir.Read("QUAMO.ADD");
  // The link points into a directory that does not exist. Opening the print file follows it and
  // fails with the path error, although an entry named QUAMO.PRT is there.
  std::filesystem::create_symlink("GONE/QUAMO.PRT", dir / "QUAMO.PRT");
  LeaveEditor();
  // The device is changed at the menu, after the run has set its start values, which would
  // otherwise replace it.
  keys.Then([&] { program.settings.outputDevice = "QUAMO.PRT"; }).Key("0").Key("\r");
  try {
    Run();
    FAIL() << "the print file cannot be made";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kPathNotFound);
    EXPECT_EQ(FatalReportLines(program.state, e).front(), "Unrecoverable error --  76 ");
  }
  // The error is counted and then ends the run; it must not be taken for a missing address file,
  // which the handler would answer by writing a default one.
  EXPECT_EQ(program.state.errorCount, 1);
  EXPECT_EQ(dir.Read("QUAMO.ADD"), before) << "no default file written over it";
}

TEST_F(Shell, MissingDirectoryEndsInTheFatalReport) {
  // No key: the first read of the file ends the run before anything waits for one.
  for (const char* tail : {"nowhere/home.add", "nodir/x"}) {
    // A new Program for each name, so that settings and error count of the first run do not reach
    // the second.
    program = Program{};
    try {
      RunQuamo(program, tail);
      FAIL() << tail;
    } catch (const runtime::FatalError& e) {
      EXPECT_EQ(e.code, 76) << tail;
      const std::vector<std::string> lines = FatalReportLines(program.state, e);
      ASSERT_GE(lines.size(), 2u);
      // The last line is the copy for standard error, so the message itself is the one before it.
      EXPECT_EQ(lines[lines.size() - 2].substr(0, 14), "Path not found");
      // The copy on standard error names the file and says why.
      const std::string file = std::string(tail) == "nodir/x" ? "nodir/X.ADD" : "nowhere/HOME.ADD";
      EXPECT_EQ(lines.back(), "quamo: " + file + ": No such file or directory");
    }
  }
  // Neither the run nor its error handling may create the missing directory to make the file fit.
  EXPECT_FALSE(std::filesystem::exists(dir / "nodir"));
}

// A print file that is a directory: the report's last line names it and the reason.
TEST_F(Shell, AFatalFileErrorIsNamedWithItsReason) {
  WriteDefaultFile();
  // With a directory in its place, the print file exists but cannot be opened for writing. That
  // gives the access error, not the path error of a missing directory.
  std::filesystem::create_directory(dir / "QUAMO.PRT");
  LeaveEditor();
  keys.Then([&] { program.settings.outputDevice = "QUAMO.PRT"; }).Key("0").Key("\r");
  try {
    Run();
    FAIL() << "the print file cannot be made";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kPathFileAccess);
    const std::vector<std::string> lines = FatalReportLines(program.state, e);
    EXPECT_EQ(lines.back(), "quamo: QUAMO.PRT: Is a directory");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 22), "Path/File access error");
  }
}

}  // namespace
}  // namespace quamo::shell
