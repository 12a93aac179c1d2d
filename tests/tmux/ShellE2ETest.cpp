// The real binary in tmux: start-up with a new and an existing address file, the menu
// and its keys, the clean exit, the fatal report and the stop box.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";

TmuxOptions Options(const TempDir& dir, std::vector<std::string> args = {}) {
  TmuxOptions o;
  o.command = {QUAMO_BINARY};
  for (auto& a : args) o.command.push_back(a);
  o.workdir = dir.path();
  return o;
}

// Leaves the editor that the program starts in (Down on every line, the last one ends).
void LeaveEditor(Tmux& t) {
  for (int i = 0; i < 8; ++i) t.Key("Down");
}

const char* const kShortAddresses = "Jo\r\n\r\n\r\n\r\nPat\r\n\r\n\r\nANYTOWN ST 12345\r\n";

// Starts the program on QUAMO.ADD with short addresses and goes on to the menu.
void StartAtMenu(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  LeaveEditor(t);
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
}

TEST(ShellE2E, NewFileIsCreatedAndTheMenuShowsEverySetting) {
  TempDir dir;
  Tmux t(Options(dir, {"carloan"}));
  ASSERT_TRUE(t.WaitFor("Address File=CARLOAN.ADD")) << Dump(t);
  EXPECT_EQ(dir.Read("CARLOAN.ADD"), "\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n");
  EXPECT_EQ(t.Capture().Row(16, 32, 9), "Pellimore");
  LeaveEditor(t);
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  TermScreen s = t.Capture();
  EXPECT_EQ(s.Row(13, 11, 25), "(1) Typeface   = UNIVERSE");
  EXPECT_EQ(s.Row(14, 11, 28), "(2) Font Sizes = 12pt & 16pt");
  EXPECT_EQ(s.Row(15, 11, 24), "(3) Envelope   = COM #10");
  EXPECT_EQ(s.Row(16, 11, 18), "(4) Copies     = 1");
  EXPECT_EQ(s.Row(14, 40, 26), "(7) Output= HP LJIII: LPT1");
  EXPECT_EQ(s.Row(15, 40, 30), "(8) Barcode NONE FOUND check 0");
  EXPECT_EQ(PcColour(s.At(13, 15).fg), 14) << "hot letter T in yellow";
  EXPECT_EQ(PcColour(s.At(13, 16).fg), 15);
  EXPECT_EQ(PcColour(s.At(13, 16).bg), 4);
  EXPECT_EQ(s.At(17, 35).ch, U'█');
  EXPECT_TRUE(s.At(17, 35).blink);
  // The clock at the top right.
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& c) {
    std::string clock = c.Row(1, 73, 8);
    return clock.size() == 8 && clock[2] == ':' && clock[5] == ':';
  })) << Dump(t);
}

TEST(ShellE2E, CopiesBarcodeSwitchHelpAndCleanExit) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kShortAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  LeaveEditor(t);
  ASSERT_TRUE(t.WaitFor("12345 check 5")) << Dump(t);

  t.Type("c");
  t.Type("3");
  t.Key("Enter");
  ASSERT_TRUE(t.WaitFor("(4) Copies     = 3")) << Dump(t);

  t.Type("8");
  ASSERT_TRUE(t.WaitFor("(8) Barcode OFF check 0")) << Dump(t);
  t.Type("B");
  ASSERT_TRUE(t.WaitFor("(8) Barcode 12345 check 5")) << Dump(t);

  t.Key("F1");
  ASSERT_TRUE(t.WaitFor("*Make your selection by choosing a number")) << Dump(t);

  t.Type("9");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
  PaneState state = t.State();
  EXPECT_FALSE(state.alternateScreen);
  EXPECT_TRUE(state.cursorVisible);
}

TEST(ShellE2E, EscapeInTheMenuGoesBackToTheFirstAddressLine) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kShortAddresses);
  Tmux t(Options(dir));
  StartAtMenu(t);
  t.Key("Escape");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return !s.Contains(kMenuReady) && s.At(12, 8).ch == U'>';
  })) << Dump(t);
  t.Key("Escape");  // on line 1: the program ends without saving
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(ShellE2E, APathEditsTheFileItNames) {
  struct Case {
    std::vector<std::string> arguments;
    const char* status;  // the status line
    const char* onDisk;  // the file edited, as it is on disk afterwards
    const char* after;   // its content then
  } cases[] = {
      {{"./mine.add"},
       "Address File=./MINE.ADD",
       "mine.add",
       "New\r\n\r\n\r\n\r\nPat\r\n\r\n\r\nANYTOWN ST 12345\r\n"},
      {{"mail/myaddress"},
       "Address File=mail/MYADDRESS.ADD",
       "mail/MYADDRESS.ADD",
       "New\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n"},
      // A UTF-8 name reads by its glyphs, in capitals where code page 437 has them.
      {{"\u00E4\u00F6\u00FC.add"},
       "Address File=\u00C4\u00D6\u00DC.ADD",
       "\u00E4\u00F6\u00FC.ADD",
       "New\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n"},
      // After "--" a name may start with "-"; "-" alone is a name.
      {{"--", "-v"},
       "Address File=-V.ADD",
       "-V.ADD",
       "New\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n"},
      {{"-"}, "Address File=-.ADD", "-.ADD", "New\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    TempDir dir;
    std::filesystem::create_directory(dir / "mail");
    dir.Write("mine.add", kShortAddresses);
    Tmux t(Options(dir, c.arguments));
    ASSERT_TRUE(t.WaitFor(c.status)) << Dump(t);
    t.Type("New");
    LeaveEditor(t);
    ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
    t.Type("x");
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.ExitStatus(), 0);
    EXPECT_EQ(dir.Read(c.onDisk), c.after);
    EXPECT_FALSE(std::filesystem::exists(dir / "QUAMO.ADD")) << "no other file is edited";
  }
}

// An argument that starts with "-" and is no option is a usage error: status 64, the
// usage on standard error, and nothing read or created (no terminal is needed for it).
TEST(ShellE2E, UnknownOptionsAreUsageErrorsAndCreateNothing) {
  for (const char* args : {"-v", "--foo", "-X", "--printer", "--help-me", "-- a b", "a b"}) {
    SCOPED_TRACE(args);
    TempDir dir;
    std::string command = "cd '" + dir.path().string() + "' && '" + QUAMO_BINARY + "' " + args +
                          " </dev/null >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 64);
    EXPECT_EQ(dir.Read("out.txt"), "");
    EXPECT_NE(dir.Read("err.txt").find("usage: quamo"), std::string::npos) << dir.Read("err.txt");
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename() != "out.txt" && entry.path().filename() != "err.txt")
        made.push_back(entry.path().filename());
    EXPECT_TRUE(made.empty()) << made.front();
  }
}

TEST(ShellE2E, MissingDirectoryEndsInTheFatalReportOnScreenAndOnStandardError) {
  TempDir dir;
  TmuxOptions o = Options(dir);
  o.command = {"sh", "-c", std::string("exec '") + QUAMO_BINARY + "' nowhere/home.add 2>err.txt"};
  Tmux t(o);
  ASSERT_TRUE(t.WaitFor("Hit any key to return to system")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("Path not found in module")) << Dump(t);
  t.Key("Enter");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 1);
  std::string err = dir.Read("err.txt");
  EXPECT_NE(err.find("Unrecoverable error --  76 "), std::string::npos) << err;
  EXPECT_NE(err.find("Path not found in module"), std::string::npos) << err;
  EXPECT_NE(err.find("\nquamo: nowhere/HOME.ADD: No such file or directory\n"), std::string::npos)
      << err;
  EXPECT_FALSE(t.State().alternateScreen);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(ShellE2E, FiveErrorsOfAMissingPrinterEndInTheStopBox) {
  if (std::filesystem::exists("/dev/lp0") || std::filesystem::exists("/dev/usb/lp0"))
    GTEST_SKIP() << "this machine has a printer on LPT1";
  TempDir dir;
  dir.Write("QUAMO.ADD", kShortAddresses);
  Tmux t(Options(dir));
  StartAtMenu(t);
  t.Type("0");
  ASSERT_TRUE(t.WaitFor("TO PRINT 1 ENVELOPE(S)")) << Dump(t);
  t.Key("Enter");
  for (int n = 1; n <= 4; ++n) {
    std::string count = "That's " + std::to_string(n) + " Error(s)";
    ASSERT_TRUE(t.WaitFor(count)) << Dump(t);
    EXPECT_TRUE(t.Capture().Contains("PROBLEM WITH LPT1")) << Dump(t);
    t.Key("Enter");
  }
  ASSERT_TRUE(t.WaitFor(" NOW TERMINATING")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("FOR YOUR OWN GOOD"));
  ASSERT_TRUE(t.WaitForExit(std::chrono::milliseconds(20000))) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "LPT1"));
}

// A name far too long for the status line shows its end behind the cut mark, the rest
// of the picture stays where it belongs, and no redraw moves the screen.
TEST(ShellE2E, LongAddressFileNameShowsItsEndInTheStatusLine) {
  TempDir dir;
  std::string folder;
  for (int i = 0; i < 250; ++i) folder += static_cast<char>('0' + i % 10);
  std::filesystem::create_directories(dir / "mail" / folder);
  dir.Write("mail/" + folder + "/home.add", kShortAddresses);
  const std::string name = "MAIL/" + folder + "/HOME.ADD";
  const std::string shown = "Address File=\u2026" + name.substr(name.size() - 17);
  Tmux t(Options(dir, {"mail/" + folder + "/home.add"}));
  auto pictureIsWhole = [&](const TermScreen& s) {
    EXPECT_EQ(s.Row(21, 50, 31), shown) << Dump(t);
    EXPECT_EQ(s.Row(21, 9, 7), "F1=HELP");
    EXPECT_EQ(s.Row(22), std::string(80, ' ')) << Dump(t);
    EXPECT_EQ(PcColour(s.At(22, 80).bg), 7);
    EXPECT_EQ(s.Row(11, 6, 2), "\u2554\u2550") << "the outline stays on row 11";
    EXPECT_FALSE(s.Contains("MAIL/")) << "only the end of the name is shown" << Dump(t);
    EXPECT_FALSE(s.Contains("0123456789")) << Dump(t);
  };
  ASSERT_TRUE(t.WaitFor(shown)) << Dump(t);
  TermScreen editor = t.Capture();
  pictureIsWhole(editor);
  EXPECT_EQ(editor.Row(12, 9, 2), "Jo");
  EXPECT_EQ(editor.Row(16, 32, 3), "Pat");
  LeaveEditor(t);
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  pictureIsWhole(t.Capture());
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(ShellE2E, ControlBytesInTheAddressFileShowAsGlyphs) {
  TempDir dir;
  // ESC [2J would clear a terminal, BEL ring it, BS move back; byte 155 is a CSI on
  // 8-bit terminals and the cent sign in code page 437.
  dir.Write("QUAMO.ADD", std::string("a\x1b[2J\x07\x08\x9b[31mz\r\n\r\n\r\n\r\nPa") +
                             std::string(1, '\0') + "t\r\n\r\n\r\n\r\n");
  TmuxOptions o = Options(dir);
  Tmux t(o);
  t.LogOutput();
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  TermScreen s = t.Capture();
  EXPECT_EQ(s.Row(12, 9, 13), "a\u2190[2J\u2022\u25d8\u00a2[31mz") << Dump(t);
  EXPECT_EQ(s.Row(16, 32, 3), "Pat");
  EXPECT_EQ(s.Row(11, 6, 2), "\u2554\u2550") << "the picture is intact";
  for (char c : t.Output()) EXPECT_NE(c, '\x07') << "no data byte reaches the terminal raw";
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
}

}  // namespace
}  // namespace quamo::test
