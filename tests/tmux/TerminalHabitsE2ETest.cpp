// The real binary in tmux as a terminal user meets it: an 80 x 24 window, Ctrl+C,
// Ctrl+\ and Ctrl+Z, every signal that ends a process, a program that is busy when the
// signal comes, and what goes to the terminal per typed key.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kEditorReady = "Address File=QUAMO.ADD";
constexpr const char* kMenuReady = "ENTER YOUR CHOICE";
const char* const kAddresses =
    "Jo Sender\r\n1 Main St\r\n\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\nANYTOWN ST 12345\r\n";

TmuxOptions Options(const TempDir& dir, int height = 25) {
  TmuxOptions o;
  o.command = {QUAMO_BINARY};
  o.workdir = dir.path();
  o.height = height;
  return o;
}

// The clock at the top right and the banner below it move on their own.
bool Moving(int row, int column) {
  return (row == 1 && column >= 73) || (row >= 2 && row <= 8);
}

// Every cell of `view` against rows first.. of `full`, except those that move.
void ExpectSameRows(const TermScreen& full, const TermScreen& view, int first,
                    bool skipMoving = true) {
  int wrong = 0;
  for (int r = 1; r <= view.height() && wrong < 5; ++r)
    for (int c = 1; c <= 80 && wrong < 5; ++c) {
      int fr = r + first - 1;
      if (skipMoving && Moving(fr, c)) continue;
      const TermCell& a = full.At(fr, c);
      const TermCell& b = view.At(r, c);
      bool same = a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
                  a.blink == b.blink && a.reverse == b.reverse;
      if (!same) {
        ++wrong;
        ADD_FAILURE() << "view row " << r << " column " << c << " differs from row " << fr
                      << "\nfull:\n"
                      << full.Text() << "view:\n"
                      << view.Text();
      }
    }
}

// --- 80 x 24 --------------------------------------------------------------------

// The same session in an 80 x 25 and an 80 x 24 window, side by side.
struct TwoSizes {
  TempDir bigDir, smallDir;
  std::unique_ptr<Tmux> big, small;
  explicit TwoSizes(const std::string& addresses = kAddresses) {
    bigDir.Write("QUAMO.ADD", addresses);
    smallDir.Write("QUAMO.ADD", addresses);
    big = std::make_unique<Tmux>(Options(bigDir, 25));
    small = std::make_unique<Tmux>(Options(smallDir, 24));
  }
  void Keys(std::initializer_list<std::string> names) {
    big->Keys(names);
    small->Keys(names);
  }
  void Type(const std::string& text) {
    big->Type(text);
    small->Type(text);
  }
  bool WaitFor(const std::string& text) { return big->WaitFor(text) && small->WaitFor(text); }
  // Waits until both show the same text and compares every cell.
  void ExpectSameScreen(int first) {
    bool settled = small->WaitUntil([&](const TermScreen& view) {
      TermScreen full = big->Capture();
      for (int r = 1; r <= 24; ++r) {
        int fr = r + first - 1;
        if (fr >= 2 && fr <= 8) continue;
        int length = fr == 1 ? 72 : 80;
        if (full.Row(fr, 1, length) != view.Row(r, 1, length)) return false;
      }
      return true;
    });
    EXPECT_TRUE(settled);
    ExpectSameRows(big->Capture(), small->Capture(), first);
  }
};

TEST(Terminal24E2E, EditorMenuAndDialogShowRowsOneToTwentyFour) {
  TwoSizes s;
  ASSERT_TRUE(s.WaitFor(kEditorReady)) << Dump(*s.small);
  EXPECT_FALSE(s.small->Capture().Contains("needs a terminal"));
  s.ExpectSameScreen(1);
  // The cursor is where the editor writes, on the same row as in 25 rows.
  PaneState at = s.small->State();
  EXPECT_TRUE(at.cursorVisible);
  EXPECT_EQ(at.cursorRow, 12);
  EXPECT_EQ(at.cursorColumn, 9);
  s.Type("Q");
  ASSERT_TRUE(s.small->WaitUntil([](const TermScreen& v) { return v.At(12, 9).ch == U'Q'; }));
  s.Keys({"Down", "Escape"});
  ASSERT_TRUE(s.WaitFor(kMenuReady)) << Dump(*s.small);
  s.ExpectSameScreen(1);
  s.Type("c");  // the number of copies is asked for on a line of its own
  s.Type("3");
  std::this_thread::sleep_for(300ms);
  s.ExpectSameScreen(1);
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("(4) Copies     = 3")) << Dump(*s.small);
  s.ExpectSameScreen(1);
  s.Type("9");
  ASSERT_TRUE(s.small->WaitForExit()) << Dump(*s.small);
  EXPECT_EQ(s.small->ExitStatus(), 0);
}

TEST(Terminal24E2E, PrinterProblemBoxShowsInTwentyFourRows) {
  if (std::filesystem::exists("/dev/lp0") || std::filesystem::exists("/dev/usb/lp0"))
    GTEST_SKIP() << "this machine has a printer on LPT1";
  TwoSizes s;
  ASSERT_TRUE(s.WaitFor(kEditorReady));
  for (int i = 0; i < 8; ++i) s.Keys({"Down"});
  ASSERT_TRUE(s.WaitFor(kMenuReady)) << Dump(*s.small);
  s.Type("0");
  ASSERT_TRUE(s.WaitFor("TO PRINT 1 ENVELOPE(S)")) << Dump(*s.small);
  s.Keys({"Enter"});
  ASSERT_TRUE(s.WaitFor("PROBLEM WITH LPT1")) << Dump(*s.small);
  s.ExpectSameScreen(1);
}

TEST(Terminal24E2E, FatalReportShowsInTwentyFourRows) {
  TempDir bigDir, smallDir;
  auto options = [](const TempDir& dir, int height) {
    TmuxOptions o = Options(dir, height);
    o.command = {QUAMO_BINARY, "nowhere/home.add"};
    return o;
  };
  Tmux big(options(bigDir, 25)), small(options(smallDir, 24));
  ASSERT_TRUE(big.WaitFor("Hit any key to return to system")) << Dump(big);
  ASSERT_TRUE(small.WaitFor("Hit any key to return to system")) << Dump(small);
  TermScreen full = big.Capture();
  ASSERT_EQ(full.Row(25), std::string(80, ' ')) << full.Text();
  ExpectSameRows(full, small.Capture(), 1);
  small.Key("Enter");
  ASSERT_TRUE(small.WaitForExit()) << Dump(small);
  EXPECT_EQ(small.ExitStatus(), 1);
}

// An address line of any length stays on its own row: row 25 stays blank, so 24 rows
// show rows 1 to 24, the same cells as in 25 rows.
TEST(Terminal24E2E, ALongAddressLineStaysOnItsRow) {
  TwoSizes s("Jo Sender\r\n1 Main St\r\n\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n" +
             std::string(2000, 'W') + "\r\n");
  ASSERT_TRUE(s.WaitFor(kEditorReady)) << Dump(*s.small);
  TermScreen big = s.big->Capture();
  EXPECT_EQ(big.Row(19, 32), std::string(49, 'W')) << big.Text();
  EXPECT_EQ(big.Row(20, 6, 2), "\u255A\u2550") << "the outline's corner below it";
  EXPECT_EQ(big.Row(21, 50, 22), kEditorReady);
  EXPECT_EQ(big.Row(25), std::string(80, ' ')) << big.Text();
  s.ExpectSameScreen(1);
}

TEST(Terminal24E2E, BelowTwentyFourRowsTheNoticeStaysAndCtrlCEnds) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir, 23));
  ASSERT_TRUE(t.WaitFor("quamo needs a terminal of at least 80 x 24")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("now 80 x 23"));
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 130);
  ExpectTerminalGivenBack(t);
}

// --- Ctrl+C, Ctrl+\, Ctrl+Z ---------------------------------------------------------

// An interactive bash with job control in `dir`, its prompt "READY$ ".
TmuxOptions InBash(const TempDir& dir) {
  TmuxOptions o = Options(dir);
  o.command = {"bash", "--norc", "--noprofile", "-i"};
  o.env["PS1"] = "READY$ ";
  return o;
}

// Starts quamo from the bash prompt and waits for the editor.
void StartFromBash(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("READY$")) << Dump(t);
  t.Type(std::string("'") + QUAMO_BINARY + "'");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
}

struct ControlKeyCase {
  const char* key;
  int status;
};

class ControlKeyEnds : public ::testing::TestWithParam<ControlKeyCase> {};

TEST_P(ControlKeyEnds, WithoutSaving) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  // An edit on line 2, which Esc there would save.
  t.Keys({"Down"});
  t.Type("XY");
  ASSERT_TRUE(t.WaitFor("XY")) << Dump(t);
  t.Keys({GetParam().key});
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), GetParam().status);
  ExpectTerminalGivenBack(t);
  EXPECT_EQ(dir.Read("QUAMO.ADD"), kAddresses);
}

INSTANTIATE_TEST_SUITE_P(Keys, ControlKeyEnds,
                         ::testing::Values(ControlKeyCase{"C-c", 130}, ControlKeyCase{"C-\\", 131}),
                         [](const auto& info) { return std::to_string(info.param.status); });

// In an interactive shell with job control: Ctrl+Z gives the terminal back to the
// shell, fg brings the same screen back whole with the clock caught up.
TEST(TerminalHabitsE2E, CtrlZSuspendsAndFgRedrawsTheWholeScreen) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(InBash(dir));
  ASSERT_NO_FATAL_FAILURE(StartFromBash(t));
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  t.Type("c");  // the number of copies is being typed while the program is stopped
  t.Type("3");
  std::this_thread::sleep_for(300ms);
  TermScreen before = t.Capture();

  t.Keys({"C-z"});
  ASSERT_TRUE(t.WaitFor("Stopped")) << Dump(t);
  PaneState stopped = t.State();
  EXPECT_FALSE(stopped.alternateScreen);
  EXPECT_TRUE(stopped.cursorVisible);
  std::this_thread::sleep_for(2500ms);  // the clock must catch up with this

  t.Type("fg");
  t.Keys({"Enter"});
  auto clockNow = [] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string(text);
  };
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen& s) {
    return t.State().alternateScreen && s.Row(1, 73, 8) == clockNow();
  })) << Dump(t);
  ExpectSameRows(before, t.Capture(), 1);
  EXPECT_TRUE(t.Capture().Row(1, 73, 8) != before.Row(1, 73, 8));

  // Still alive and listening: the line input takes its Enter, the menu its 9.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("(4) Copies     = 3")) << Dump(t);
  t.Type("9");
  ASSERT_TRUE(t.WaitFor("READY$")) << Dump(t);
  t.Type("echo status=$?");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("status=0")) << Dump(t);
}

// A job stopped with Ctrl+Z and brought back with fg enters full-screen mode once, with the
// cursor where the shell had it then: quitting puts the prompt below the shell's lines.
TEST(TerminalHabitsE2E, QuitAfterFgPutsThePromptBelowTheShellsLines) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(InBash(dir));
  ASSERT_NO_FATAL_FAILURE(StartFromBash(t));
  t.Keys({"C-z"});
  ASSERT_TRUE(t.WaitFor("Stopped")) << Dump(t);
  t.LogOutput();
  t.ClearOutput();
  t.Type("fg");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen& s) {
    return t.State().alternateScreen && s.Contains(kEditorReady);
  })) << Dump(t);
  std::string resumed = t.Output();
  EXPECT_EQ(resumed.find("\x1b[?1049l"), std::string::npos) << "full-screen mode left again";
  EXPECT_NE(resumed.find("\x1b[?1049h"), std::string::npos) << "full-screen mode not entered";
  t.Keys({"Escape"});  // Esc on the first line ends the program
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return !t.State().alternateScreen; }));
  t.Type("echo ended-$?");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("ended-0")) << Dump(t);
  TermScreen s = t.Capture();
  auto rowOf = [&](const std::string& text) {
    for (int r = 1; r <= s.height(); ++r)
      if (s.Row(r).rfind(text, 0) == 0) return r;
    return 0;
  };
  int stopped = 0;
  for (int r = 1; r <= s.height() && stopped == 0; ++r)
    if (s.Row(r).find("Stopped") != std::string::npos) stopped = r;
  int fg = rowOf("READY$ fg");
  int echo = rowOf("READY$ echo ended-$?");
  EXPECT_GT(stopped, rowOf("READY$ '")) << s.Text();
  EXPECT_GT(fg, stopped) << s.Text();
  EXPECT_GT(echo, fg) << s.Text();
}

// --- signals ------------------------------------------------------------------------

class EverySignal : public ::testing::TestWithParam<int> {};

TEST_P(EverySignal, GivesTheTerminalBackAndEndsWithItsStatus) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Signal(GetParam());
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 128 + GetParam());
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(TerminalHabitsE2E, SigpipeIsIgnored) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Signal(SIGPIPE);
  t.Type("Z");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(12, 9).ch == U'Z'; })) << Dump(t);
  EXPECT_FALSE(t.Exited());
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
}

// A terminal's answer and an endless parameter list type nothing into the line.
TEST(TerminalHabitsE2E, TerminalStringsAndLongSequencesTypeNothing) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Keys({"C-x"});  // empty the first line
  t.Bytes("\x1b]0;title\x07\x1bP1$r0m\x1b\\");
  t.Bytes("\x1b[" + std::string(2000, '9') + "m");
  t.Type("Z");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(12, 9).ch == U'Z'; })) << Dump(t);
  EXPECT_EQ(t.Capture().Row(12, 9, 10), "Z         ") << Dump(t);
  EXPECT_FALSE(t.Exited());
}

// What the process is doing: its state letter and whether it sleeps in poll.
struct ProcessActivity {
  char state = '?';
  std::string wchan;
};
ProcessActivity Activity(int pid) {
  ProcessActivity a;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close != std::string::npos && close + 2 < text.size()) a.state = text[close + 2];
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::getline(wchan, a.wchan);
  return a;
}

// An address file of 16 GiB of NUL bytes, all of it a hole: reading it keeps the program
// busy for seconds, and it costs no disk.
void MakeEndlessFile(const std::filesystem::path& path) {
  { std::ofstream create(path, std::ios::binary); }
  std::filesystem::resize_file(path, std::uintmax_t{16} << 30);
}

// One request to end is enough while the program is busy (an address file that takes
// seconds to read), or waits in the fatal report of a FIFO as the address file.
TEST(TerminalHabitsE2E, OneSignalEndsABusyProgram) {
  for (const char* kind : {"fifo", "endless"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    if (std::string(kind) == "fifo")
      ASSERT_EQ(::mkfifo((dir / "QUAMO.ADD").c_str(), 0600), 0);
    else
      MakeEndlessFile(dir / "QUAMO.ADD");
    Tmux t(Options(dir));
    int pid = t.Pid();
    // Past the title, in the open or the loop (or in an error box, where a file that
    // cannot be read is refused at once).
    ASSERT_TRUE(t.WaitUntil([&](const TermScreen& s) {
      ProcessActivity a = Activity(pid);
      bool busy = a.state == 'R' || (a.state == 'S' && a.wchan.find("poll") == std::string::npos &&
                                     a.wchan.find("nanosleep") == std::string::npos &&
                                     a.wchan.find("hrtimer") == std::string::npos);
      return busy || s.Contains("Address File") || s.Contains("Unrecoverable error");
    })) << Dump(t);
    t.Signal(SIGTERM);
    ASSERT_TRUE(t.WaitForExit()) << Dump(t);
    EXPECT_EQ(t.ExitStatus(), 143);
    ExpectTerminalGivenBack(t);
  }
}

// The bytes the process has read so far (rchar of /proc/PID/io), 0 when unknown.
std::uintmax_t BytesRead(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uintmax_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// The terminal goes while the program is busy reading an address file:
// it ends at once and does not run on without a terminal.
TEST(TerminalHabitsE2E, TerminalGoneEndsABusyProgram) {
  TempDir dir;
  MakeEndlessFile(dir / "QUAMO.ADD");
  Tmux t(Options(dir));
  int pid = t.Pid();
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen& s) {
    // 64 MiB read, more than anything but the address file holds: the program is deep
    // in the file.
    return BytesRead(pid) > (std::uintmax_t{64} << 20) && !s.Contains("Address File");
  })) << Dump(t);
  t.Run({"kill-pane", "-t", "q"});
  auto until = std::chrono::steady_clock::now() + Tmux::kDefaultTimeout;
  while (!ProcessGone(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ProcessGone(pid));
  if (!ProcessGone(pid)) ::kill(pid, SIGKILL);
}

// The first child of process `pid`, 0 while it has none.
int ChildOf(int pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  int child = 0;
  children >> child;
  return child;
}

// Ctrl+C in a shell's loop over files ends the whole loop, as for any program that the
// key kills: the program dies by SIGINT, waiting for a key or busy reading a file.
class CtrlCInAShellLoop : public ::testing::TestWithParam<std::string> {};

TEST_P(CtrlCInAShellLoop, EndsTheLoop) {
  const bool busy = GetParam() == "busy";
  TempDir dir;
  if (busy)
    MakeEndlessFile(dir / "QUAMO.ADD");
  else
    dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(InBash(dir));
  ASSERT_TRUE(t.WaitFor("READY$")) << Dump(t);
  t.Type(std::string("for f in A B; do '") + QUAMO_BINARY + "'; echo after-$f; done");
  t.Keys({"Enter"});
  if (busy) {
    int bash = t.Pid();
    ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) {
      int quamo = ChildOf(bash);
      return quamo != 0 && BytesRead(quamo) > (std::uintmax_t{64} << 20);
    })) << Dump(t);
  } else {
    ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  }
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return !t.State().alternateScreen; }));
  t.Type("echo loop-$?");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor("loop-130")) << Dump(t);
  EXPECT_FALSE(t.Capture().Contains("after-A")) << Dump(t);
}

INSTANTIATE_TEST_SUITE_P(Moments, CtrlCInAShellLoop, ::testing::Values("waiting", "busy"));

// --- bytes per key ----------------------------------------------------------------

// After an update the terminal is left in its own colours by the attribute reset
// alone: the light grey on black of the PC is a colour pair like any other.
TEST(TerminalHabitsE2E, NoColoursAreSentAfterTheAttributeReset) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kAddresses);
  Tmux t(Options(dir));
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  std::this_thread::sleep_for(300ms);
  t.LogOutput();
  t.ClearOutput();
  t.Type("W");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(12, 9).ch == U'W'; })) << Dump(t);
  std::this_thread::sleep_for(200ms);
  std::string out = t.Output();
  size_t reset = out.rfind("\x1b[m");
  if (reset == std::string::npos) reset = out.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos) << out;
  std::string tail = out.substr(out.find('m', reset) + 1);
  EXPECT_FALSE(std::regex_search(tail, std::regex("\x1b\\[[0-9;]*m")))
      << "colours sent after the reset: " << tail;
  // The status line stays light grey on black as a colour of its own.
  TermScreen s = t.Capture();
  EXPECT_EQ(PcColour(s.At(21, 9).bg), 0);
}

TEST(TerminalHabitsE2E, VersionIsPrintedWithoutATerminal) {
  TempDir dir;
  std::string out = dir.path() / "out.txt";
  std::string command = std::string("'") + QUAMO_BINARY + "' --version > '" + out + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string text = dir.Read("out.txt");
  EXPECT_EQ(text.rfind("quamo ", 0), 0u) << text;
  EXPECT_EQ(text, std::string("quamo ") + QUAMO_VERSION + "\n");
  EXPECT_FALSE(dir.Exists("QUAMO.ADD"));
}

}  // namespace
}  // namespace quamo::test
