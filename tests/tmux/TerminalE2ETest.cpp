// The real binary in tmux: what the terminal shows (glyphs, colours, cursor), how
// keys arrive, how the screen follows the window size, and that the terminal is
// given back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/Tmux.h"

namespace quamo::test {
namespace {

using namespace std::chrono_literals;

TmuxOptions Options(std::string term = "tmux-256color", std::string lang = "C.UTF-8") {
  TmuxOptions o;
  o.command = {QUAMO_BINARY};
  o.term = std::move(term);
  o.lang = std::move(lang);
  return o;
}

// The envelope picture with the editor on the first address line.
constexpr const char* kEditorReady = "Address File=QUAMO.ADD";
constexpr const char* kMenuReady = "ENTER YOUR CHOICE";

void OpenMenu(Tmux& t) {
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Keys({"Down", "Escape"});  // leave the editor from line 2: saved, then the menu
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
}

// --- glyphs and colours ---------------------------------------------------------

TEST(TerminalE2E, EnvelopePictureGlyphsAndColours) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  TermScreen s = t.Capture();
  // Grey envelope field, double-line outline drawn as those characters.
  EXPECT_EQ(PcColour(s.At(10, 1).bg), 7);
  EXPECT_EQ(PcColour(s.At(22, 80).bg), 7);
  EXPECT_EQ(s.Row(11, 6, 3), "╔══");
  EXPECT_EQ(s.Row(11, 73, 2), "═╗");
  EXPECT_EQ(s.Row(20, 6, 2), "╚═");
  EXPECT_EQ(s.At(20, 74).ch, U'╝');
  EXPECT_EQ(s.At(15, 6).ch, U'║');
  EXPECT_EQ(PcColour(s.At(11, 6).fg), 0);
  EXPECT_EQ(PcColour(s.At(11, 6).bg), 7);
  // Black shadow; the stamp with the cent sign in blue on grey.
  EXPECT_EQ(PcColour(s.At(15, 75).bg), 0);
  EXPECT_EQ(s.Row(13, 67, 3), "29¢");
  EXPECT_EQ(PcColour(s.At(13, 67).fg), 1);
  EXPECT_EQ(PcColour(s.At(13, 67).bg), 7);
  // Status line in dark grey on black: a bright colour of its own, not bold.
  EXPECT_EQ(s.Row(21, 9, 7), "F1=HELP");
  EXPECT_EQ(s.At(21, 9).fg, 8);
  EXPECT_FALSE(s.At(21, 9).bold);
  EXPECT_EQ(PcColour(s.At(21, 9).bg), 0);
  // The mode label of the line editor: ═OVER═ (205 O V E R 205).
  EXPECT_EQ(s.Row(20, 20, 6), "═OVER═");
}

TEST(TerminalE2E, MenuBoxColours) {
  Tmux t(Options());
  OpenMenu(t);
  TermScreen s = t.Capture();
  // The menu box: bright white on red, hot letters yellow.
  EXPECT_EQ(s.At(11, 8).ch, U'╔');
  EXPECT_EQ(PcColour(s.At(11, 8).fg), 15);
  EXPECT_EQ(PcColour(s.At(11, 8).bg), 4);
  EXPECT_EQ(s.At(11, 8).bg, 1);  // ANSI red
  EXPECT_EQ(s.Row(12, 11, 22), "(0) Print the envelope");
  EXPECT_EQ(PcColour(s.At(12, 11).fg), 15);
  EXPECT_EQ(PcColour(s.At(12, 15).fg), 14);  // P
  EXPECT_EQ(PcColour(s.At(12, 16).fg), 15);  // r
  EXPECT_EQ(PcColour(s.At(12, 15).bg), 4);
  EXPECT_EQ(s.Row(16, 40, 25), "(9) eXit without printing");
  EXPECT_EQ(PcColour(s.At(16, 45).fg), 14);  // X
  // The blinking block that stands in for the cursor, which is hidden.
  const TermCell& block = s.At(17, 35);
  EXPECT_EQ(block.ch, U'█');
  EXPECT_TRUE(block.blink);
  EXPECT_EQ(PcColour(block.fg), 14);
  EXPECT_FALSE(s.At(17, 36).blink);
  EXPECT_FALSE(t.State().cursorVisible);
  // The shadow of the box is black; the field beside it stays grey.
  EXPECT_EQ(PcColour(s.At(15, 71).bg), 0);
  EXPECT_EQ(PcColour(s.At(15, 73).bg), 7);
}

TEST(TerminalE2E, EightColourTerminalShowsBrightColoursAsBold) {
  Tmux t(Options("screen"));
  OpenMenu(t);
  TermScreen s = t.Capture();
  const TermCell& hot = s.At(12, 15);  // yellow: brown made bright
  EXPECT_EQ(hot.fg, 3);
  EXPECT_TRUE(hot.bold);
  EXPECT_EQ(hot.bg, 1);
  EXPECT_EQ(s.At(11, 8).ch, U'╔');
}

TEST(TerminalE2E, NonUtf8LocaleShowsLineDrawingAndAscii) {
  Tmux t(Options("tmux-256color", "C"));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  TermScreen s = t.Capture();
  // Double lines become the terminal's single line-drawing pieces.
  EXPECT_EQ(s.At(11, 6).ch, U'┌');
  EXPECT_EQ(s.At(11, 7).ch, U'─');
  EXPECT_EQ(s.At(11, 74).ch, U'┐');
  EXPECT_EQ(s.At(15, 6).ch, U'│');
  EXPECT_EQ(s.At(20, 74).ch, U'┘');
  EXPECT_EQ(s.Row(13, 67, 3), "29c");  // ¢ as its nearest letter
  EXPECT_EQ(s.Row(20, 20, 6), "─OVER─");
  // Nothing else but ASCII and line-drawing pieces, and no control characters.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      char32_t ch = s.At(r, c).ch;
      bool ascii = ch >= 0x20 && ch < 0x7F;
      bool line = ch >= 0x2500 && ch <= 0x257F;
      EXPECT_TRUE(ascii || line) << "row " << r << " column " << c << " U+" << std::hex
                                 << static_cast<unsigned>(ch);
    }
  EXPECT_EQ(PcColour(s.At(10, 1).bg), 7);
}

// --- keys and the cursor ----------------------------------------------------------

TEST(TerminalE2E, KeysReachTheEditor) {
  for (const char* term : {"tmux-256color", "screen-256color"}) {
    SCOPED_TRACE(term);
    Tmux t(Options(term));
    ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
    // The first return-address line is edited from column 9 of row 12.
    PaneState start = t.State();
    EXPECT_TRUE(start.cursorVisible);
    EXPECT_EQ(start.cursorRow, 12);
    EXPECT_EQ(start.cursorColumn, 9);
    t.Keys({"C-x"});  // empty the field
    t.Type("ab cé");  // é arrives as UTF-8 and is stored as its code-page byte
    ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 6) == "ab cé "; }))
        << Dump(t);
    EXPECT_EQ(t.State().cursorColumn, 14);
    t.Keys({"C-Left"});
    ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return t.State().cursorColumn == 12; }));
    t.Keys({"Home"});
    ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return t.State().cursorColumn == 9; }));
    t.Keys({"C-Right"});
    ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return t.State().cursorColumn == 12; }));
    t.Keys({"DC"});  // Del takes the c away
    ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 5) == "ab é "; }))
        << Dump(t);
    t.Keys({"BSpace"});  // the terminal's 127 is Backspace
    ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 5) == "abé  "; }))
        << Dump(t);
    t.Keys({"IC"});  // insert mode: the label says so on the next pass
    t.Type("Q");
    ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
      return s.Row(12, 9, 5) == "abQé " && s.Row(20, 20, 6) == "INSERT";
    })) << Dump(t);
    // Ctrl+S and Ctrl+Q are keys, not flow control: nothing happens.
    t.Keys({"C-s", "C-q", "F11", "BTab"});
    t.Type("Z");
    ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 6) == "abQZé "; }))
        << Dump(t);
    EXPECT_FALSE(t.Exited());
    // Down, then Escape on line 2 saves and opens the menu; 9 leaves the program.
    t.Keys({"Down", "Escape"});
    ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
    t.Type("9");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitStatus(), 0);
    ExpectTerminalGivenBack(t);
    std::ifstream saved(t.workdir() / "QUAMO.ADD", std::ios::binary);
    std::string firstLine;
    std::getline(saved, firstLine);
    // The new file held only ASCII: under the UTF-8 locale the typed é is saved in UTF-8.
    EXPECT_EQ(firstLine, "abQZ\xC3\xA9\r");
  }
}

// The extended keys beyond those the program tests are keys too: each answers the
// fatal report's "Hit any key".
TEST(TerminalE2E, ExtendedKeysAnswerAnyKeyBoxes) {
  for (const char* key : {"F12", "C-PPage", "M-q"}) {
    SCOPED_TRACE(key);
    TmuxOptions o = Options();
    o.command = {QUAMO_BINARY, "nowhere/home.add"};
    Tmux t(o);
    ASSERT_TRUE(t.WaitFor("Hit any key to return to system")) << Dump(t);
    t.Key(key);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.ExitStatus(), 1);
  }
}

// Overtype mode has a low cursor (an underline), insert mode a tall one (a block);
// at the end the user's own cursor style comes back.
TEST(TerminalE2E, CursorShapeFollowsTheEditingMode) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.LogOutput();
  t.Keys({"IC"});
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) {
    return t.Output().find("\x1b[1 q") != std::string::npos;
  })) << t.Output();
  t.ClearOutput();
  t.Keys({"IC"});
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) {
    return t.Output().find("\x1b[3 q") != std::string::npos;
  })) << t.Output();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForExit());
  std::string out = t.Output();
  EXPECT_NE(out.find("\x1b[0 q", out.rfind("\x1b[3 q")), std::string::npos);
}

// A key that changes one cell sends that cell, not the screen.
TEST(TerminalE2E, OnlyChangedCellsAreSent) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.LogOutput();
  t.ClearOutput();
  t.Type("W");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(12, 9).ch == U'W'; })) << Dump(t);
  std::string out = t.Output();
  EXPECT_NE(out.find('W'), std::string::npos);
  // The clock may have been written once or twice as well; a whole screen is thousands.
  EXPECT_LT(out.size(), 300u) << out;
  // No data byte went out as a control character: only ESC sequences and text.
  for (char c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 || u == 0x1B || u == '\r' || u == '\n' || u == 0x0E || u == 0x0F ||
                u == '\b')
        << static_cast<int>(u);
  }
}

TEST(TerminalE2E, EscapeOnTheFirstLineEndsTheProgram) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
  ExpectTerminalGivenBack(t);
}

// --- window size ------------------------------------------------------------------

TEST(TerminalE2E, SmallWindowShowsANoticeUntilItIsLargeEnough) {
  Tmux t(Options());
  OpenMenu(t);
  t.Resize(80, 23);
  ASSERT_TRUE(t.WaitFor("quamo needs a terminal of at least 80 x 24")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("now 80 x 23"));
  t.Resize(70, 30);
  ASSERT_TRUE(t.WaitFor("now 70 x 30")) << Dump(t);
  // Keys typed blind are dropped: 9 would have left the program.
  t.Type("9");
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  EXPECT_FALSE(t.Exited());
  TermScreen s = t.Capture();
  EXPECT_FALSE(s.Contains("needs a terminal"));
  EXPECT_EQ(s.At(11, 8).ch, U'╔');
  EXPECT_EQ(PcColour(s.At(11, 8).bg), 4);
  EXPECT_EQ(PcColour(s.At(10, 1).bg), 7);
  EXPECT_TRUE(s.At(17, 35).blink);
  EXPECT_EQ(s.Row(21, 9, 7), "F1=HELP");
  t.Type("9");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
}

TEST(TerminalE2E, LargeWindowShowsTheScreenAtTheTopLeft) {
  Tmux t(Options());
  OpenMenu(t);
  t.Resize(100, 40);
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.width() == 100 && s.height() == 40 && s.Contains("ENTER YOUR CHOICE");
  })) << Dump(t);
  TermScreen s = t.Capture();
  EXPECT_EQ(s.At(11, 8).ch, U'╔');
  EXPECT_EQ(PcColour(s.At(10, 80).bg), 7);
  for (int r = 1; r <= 40; ++r)
    for (int c = (r <= 25 ? 81 : 1); c <= 100; ++c) {
      EXPECT_EQ(s.At(r, c).ch, U' ') << r << "," << c;
      EXPECT_NE(PcColour(s.At(r, c).bg), 7) << r << "," << c;
    }
}

// --- every way out gives the terminal back ----------------------------------------------

struct SignalCase {
  int sig;
  int status;
};

class SignalEnd : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEnd, TerminalIsRestored) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Signal(GetParam().sig);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), GetParam().status);
  ExpectTerminalGivenBack(t);
}

// The requests to end (SIGTERM, SIGINT, SIGHUP, ...) are EverySignal's, in
// TerminalHabitsE2ETest.cpp. A crash restores, then dies as it would have.
INSTANTIATE_TEST_SUITE_P(Signals, SignalEnd,
                         ::testing::Values(SignalCase{SIGSEGV, 128 + SIGSEGV},
                                           SignalCase{SIGABRT, 128 + SIGABRT}),
                         [](const auto& info) { return std::to_string(info.param.sig); });

TEST(TerminalE2E, SignalDuringATitlePauseEndsTheProgram) {
  Tmux t(Options());
  // The title animation pauses between its steps; the request is answered there.
  t.Signal(SIGTERM);
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 143);
  ExpectTerminalGivenBack(t);
}

TEST(TerminalE2E, ProgramEndsWhenTheTerminalGoes) {
  Tmux t(Options());
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  int pid = t.Pid();
  t.Run({"kill-pane", "-t", "q"});
  auto until = std::chrono::steady_clock::now() + Tmux::kDefaultTimeout;
  while (!ProcessGone(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ProcessGone(pid));
}

TEST(TerminalE2E, UnknownTerminalIsReported) {
  Tmux t(Options("quamo-no-such-terminal"));
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 1);
  EXPECT_TRUE(t.Capture().Contains("needs a terminal")) << Dump(t);
}

TEST(TerminalE2E, NoTerminalIsReported) {
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(err[1], 2);
    ::close(err[0]);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(QUAMO_BINARY, QUAMO_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = ::read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(text.find("needs a terminal"), std::string::npos) << text;
}

}  // namespace
}  // namespace quamo::test
