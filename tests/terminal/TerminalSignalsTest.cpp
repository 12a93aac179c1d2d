// Signals that end the process: the terminal is given back and no unfinished file of
// a save or a print stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "runtime/DosFileSystem.h"
#include "support/TestSession.h"
#include "terminal/TerminalSignals.h"

namespace quamo::terminal {
namespace {

// Forks a child that installs the handlers, armed to write "BACK" to a pipe as the
// terminal's way back, and runs `body`; returns what the pipe got and the status.
struct Ending {
  std::string restored;
  int status = 0;
};

Ending RunInChild(const std::function<void()>& body) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::alarm(20);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    signals::Install();
    termios modes{};
    signals::Arm(out[1], "BACK", modes, modes);
    body();
    ::_exit(0);
  }
  ::close(out[1]);
  Ending ending;
  char buffer[64];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    ending.restored.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  ::waitpid(pid, &ending.status, 0);
  return ending;
}

bool EndedBy(int status, int sig) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == sig) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig);
}

TEST(TerminalSignals, EveryEndingSignalGivesTheTerminalBack) {
  std::vector<int> all = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT,
                          SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGSYS,  SIGTRAP};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
  for (int sig : all) {
    SCOPED_TRACE(std::to_string(sig) + " " + (sigabbrev_np(sig) ? sigabbrev_np(sig) : "RT"));
    Ending ending = RunInChild([&] { ::raise(sig); });
    EXPECT_EQ(ending.restored, "BACK");
    EXPECT_TRUE(EndedBy(ending.status, sig)) << "status " << ending.status;
  }
}

// A request to end that comes while the terminal is being taken, before it is armed,
// waits for the arming: it then gives the terminal back and ends the process, instead
// of ending it with the terminal left in full-screen mode.
TEST(TerminalSignals, ARequestBeforeTheTerminalIsArmedWaitsForIt) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::alarm(20);
    signals::Install();
    {
      signals::HoldEnds untilArmed;
      ::raise(SIGTERM);
      (void)!::write(out[1], "TAKEN ", 6);
      termios modes{};
      signals::Arm(out[1], "BACK", modes, modes);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string got;
  char buffer[64];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(got, "TAKEN BACK");
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "status " << status;
}

// A signal that comes while an address file, its backup, a print file or a PDF file
// is being written: the hidden new file beside it is removed before the process ends.
TEST(TerminalSignals, ASignalDuringASaveLeavesNoUnfinishedFile) {
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&)> write;  // writes without end
  } cases[] = {
      {"the address file and its backup",
       [&](const test::TempDir& dir) {
         runtime::DosFileSystem fs(dir.path().string());
         address::AddressFile file = address::LoadAddressFile(fs, "Q.ADD");
         for (int i = 0;; ++i) {
           file.lines.fill(big);
           file.lines[0] = std::to_string(i);
           address::SaveAddressFile(fs, "Q.ADD", file);
         }
       }},
      {"a print file and a pdf: file",
       [&](const test::TempDir& dir) {
         for (;;) {
           for (const char* name : {"QUAMO.PRT", "envelope.pdf"}) {
             auto out =
                 runtime::OpenOutputPath((dir / name).string(), runtime::OutputMode::Truncate);
             for (int i = 0; i < 8; ++i) out->Write(big);
             out->Close();
           }
         }
       }},
  };
  std::mt19937 random(2024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    dir.Write("Q.ADD", "a\r\nb\r\n");
    for (int round = 0; round < 12; ++round) {
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(ready[0]);
        ::alarm(20);
        signals::Install();
        ::close(ready[1]);
        c.write(dir);
        ::_exit(0);
      }
      ::close(ready[1]);
      char b;
      while (::read(ready[0], &b, 1) > 0) {
      }
      ::close(ready[0]);
      ::usleep(static_cast<useconds_t>(5000 + random() % 30000));
      ::kill(pid, round % 2 ? SIGTERM : SIGHUP);
      int status = 0;
      ::waitpid(pid, &status, 0);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name[0], '.') << "round " << round << ": left behind: " << name;
      }
    }
  }
}

}  // namespace
}  // namespace quamo::terminal
