/*
 * Checks how the installed error handler answers a ProgramError thrown inside a runtime::Step. A
 * missing address file is created and the step retried, a printer fault shows a box and retries
 * after a key, the fifth error ends the program, and other codes become a FatalError with report
 * lines. The handler and the tests share program.state, whose errorCount and lastDevice decide
 * which answer is given and what it says. Keys have to be queued before the step that waits for
 * them, and time moves on the fixture's manual clock. The last tests cover the on-screen clock,
 * including its updates while a slow job is printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "print/PrintJob.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "runtime/Timer.h"
#include "screen/Display.h"
#include "shell/ErrorRecovery.h"
#include "shell/Program.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

using runtime::ProgramError;
using Op = test::FailingFileSystem::Op;

class ErrorRecovery : public test::SessionTest {
 protected:
  // The handler is bound to this fixture's program, so the tests can set up and read the same
  // state it works on.
  ErrorRecovery() { runtime::InstallErrorHandler(HandlerFor(program)); }
};

TEST_F(ErrorRecovery, MissingAddressFileIsCreatedAndTheReadRetried) {
  program.settings.addressFileName = "CARLOAN.ADD";
  address::AddressLines lines = address::LoadAddressFile(runtime::Files(), "CARLOAN.ADD").lines;
  EXPECT_EQ(lines[4], "Pellimore");
  // Eight line ends of two bytes make 16, and the nine letters of "Pellimore" make 25.
  EXPECT_EQ(dir.Read("CARLOAN.ADD").size(), 25u);
  EXPECT_EQ(program.state.errorCount, 1);
  EXPECT_EQ(Row(1), std::string(80, ' ')) << "nothing is shown";
}

TEST_F(ErrorRecovery, PrinterProblemBoxThenRetryOfTheSameStep) {
  int attempts = 0;
  keys.Type("ok").Key("\r");
  // With no device remembered, the name in the box can come just from the error thrown below.
  program.state.lastDevice.clear();
  runtime::Step("PRINT", "test", [&] {
    // Failing on the first attempt alone lets the retry succeed, so two attempts mean one box and
    // one repeat of the same step.
    if (++attempts == 1) throw ProgramError(runtime::code::kOutOfPaper, "LPT2    ");
  });
  EXPECT_EQ(attempts, 2);
  // The device name keeps its padding to eight characters: 13 for "PROBLEM WITH " and 8 for the
  // name make 21.
  EXPECT_EQ(Row(12, 18, 21), "PROBLEM WITH LPT2    ");
  EXPECT_EQ(Row(14, 15, 27), "CORRECT, THEN PRESS ANY KEY");
  // The keys typed before Enter are echoed behind the text, 11 characters and then "ok"; the wait
  // ends with Enter.
  EXPECT_EQ(Row(16, 22, 13), "TO CONTINUEok");
  EXPECT_EQ(Row(18, 19, 17), "That's 1 Error(s)");
  EXPECT_EQ(CellAt(12, 18).fg, 4);
  EXPECT_EQ(CellAt(12, 18).bg, 0);
  EXPECT_EQ(CellAt(11, 10).ch, 0xC9);
  EXPECT_EQ(CellAt(11, 10).fg, 12);
  EXPECT_EQ(CellAt(20, 48).bg, 4) << "red shadow";
  EXPECT_EQ(CellAt(19, 10).ch, 0xC8);
}

TEST_F(ErrorRecovery, DeviceNamesInTheBox) {
  struct Case {
    std::string device;
    std::string line;
  } cases[] = {{"M:", "PROBLEM WITH PRINTER"}, {"LPT1    ", "PROBLEM WITH LPT1    "}};
  for (const Case& c : cases) {
    program.state.errorCount = 0;
    keys.Key("\r");
    bool failed = false;
    runtime::Step("PRINT", "test", [&] {
      if (!failed) {
        failed = true;
        throw ProgramError(runtime::code::kDeviceFault, c.device);
      }
    });
    // Two cells more than the text are compared, so leftovers behind a shorter name would be seen.
    EXPECT_EQ(Row(12, 18, static_cast<int>(c.line.size()) + 2), c.line + "  ") << c.device;
  }
  // Without any device error so far the name is empty.
  program.state.lastDevice.clear();
  // Clears the previous box, whose text would otherwise still stand in the row checked below.
  console.Cls();
  keys.Key("\r");
  bool failed = false;
  runtime::Step("PRINT", "test", [&] {
    if (!failed) {
      failed = true;
      throw ProgramError(runtime::code::kDeviceTimeout);
    }
  });
  EXPECT_EQ(Row(12, 18, 14), "PROBLEM WITH  ");
}

TEST_F(ErrorRecovery, CountGrowsAndTheFifthErrorStops) {
  // Four keys answer the boxes of the first four errors; the fifth error has to end the program
  // without asking for one.
  for (int i = 0; i < 4; ++i) keys.Key("\r");
  int attempts = 0;
  double before = 0;
  try {
    runtime::Step("PRINT", "test", [&] {
      ++attempts;
      // Taken just before the fifth throw, so the difference measured later covers the stop box
      // and not the four earlier ones.
      if (attempts == 5) before = clock.Seconds();
      throw ProgramError(runtime::code::kDeviceFault, "LPT1    ");
    });
    FAIL() << "the fifth error must end the program";
  } catch (const runtime::ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_EQ(attempts, 5);
  EXPECT_EQ(program.state.errorCount, 5);
  EXPECT_GE(clock.Seconds() - before, 6.0 - runtime::kTickSeconds) << "the stop box stays 6 s";
  // ExitProgram cleared the screen in grey on black after the box.
  EXPECT_EQ(Row(12), std::string(80, ' '));
  EXPECT_EQ(console.CurrentForeground(), 7);
}

TEST_F(ErrorRecovery, StopBoxContent) {
  // Starting at four makes the next error the fifth, with no boxes to answer first.
  program.state.errorCount = 4;
  bool seen = false;
  try {
    // The program ends inside; look at the screen just before ExitProgram clears it.
    screen::Console* con = &console;
    // The timer fires during the 6 s the box stays up, the one moment its cells can be read. Later
    // ticks return at once through `seen`.
    runtime::TimerOn(1.0, [&] {
      if (seen) return;
      seen = true;
      EXPECT_EQ(con->Text(12, 22, 16), " NOW TERMINATING");
      EXPECT_EQ(con->Text(15, 22, 17), "FOR YOUR OWN GOOD");
      EXPECT_EQ(con->At(12, 22).fg, 0);
      EXPECT_EQ(con->At(12, 22).bg, 4);
      EXPECT_EQ(con->At(8, 10).ch, 0xC9);
      EXPECT_EQ(con->At(19, 49).ch, 0xBC);
    });
    // This code would otherwise lead to a new address file, so the missing QUAMO.ADD below shows
    // that the count is looked at first.
    runtime::Step("PRINT", "test", [&] { throw ProgramError(runtime::code::kFileNotFound); });
  } catch (const runtime::ProgramEnd&) {
  }
  EXPECT_TRUE(seen);
  EXPECT_FALSE(dir.Exists("QUAMO.ADD")) << "the fifth error stops whatever its code";
}

TEST_F(ErrorRecovery, OtherCodesWriteTwoLinesAndEndInTheFatalReport) {
  program.state.lastDevice = "A:";
  console.Locate(3, 1);
  try {
    // The two names given to Step come back as the module and place of the FatalError and end up
    // in the report's third line.
    runtime::Step("ADDRESS", "SaveAddressFile", [] { throw ProgramError(61); });
    FAIL();
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, 61);
    EXPECT_EQ(e.module, "ADDRESS");
    auto lines = FatalReportLines(program.state, e);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unrecoverable error --  61 ");
    EXPECT_EQ(lines[1], "Occurred at device  -- A:");
    EXPECT_EQ(lines[2], "Disk full in module ADDRESS at address SaveAddressFile");
  }
  EXPECT_EQ(Row(3, 1, 27), "Unrecoverable error --  61 ");
  EXPECT_EQ(Row(4, 1, 25), "Occurred at device  -- A:");
}

TEST_F(ErrorRecovery, FailureWhileCreatingTheDefaultFileIsFatalWithoutReportLines) {
  // The first open fails because NEW.ADD is missing; the handler then tries to create it, and this
  // makes that second open fail too. The error therefore names CreateDefaultAddressFile as its
  // place, not the read that began it.
  files.FailOn({Op::OpenOutput, "NEW.ADD", runtime::code::kPermissionDenied, ""});
  program.settings.addressFileName = "NEW.ADD";
  console.Locate(5, 1);
  try {
    address::LoadAddressFile(runtime::Files(), "NEW.ADD");
    FAIL();
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kPermissionDenied);
    EXPECT_EQ(e.place, "CreateDefaultAddressFile");
  }
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_FALSE(dir.Exists("NEW.ADD"));
}

TEST_F(ErrorRecovery, FatalReportOnScreenWaitsForAKey) {
  console.Locate(10, 1);
  keys.Key("x");
  ShowFatalReport({76, "ADDRESS", "LoadAddressFile"});
  EXPECT_EQ(Row(11, 1, 52), "Path not found in module ADDRESS at address LoadAddr");
  EXPECT_EQ(Row(13, 1, 31), "Hit any key to return to system");
  EXPECT_TRUE(keys.Empty());
}

TEST_F(ErrorRecovery, ClockRoundsHundredthsAndKeepsTheCursor) {
  // Rounding carries through minutes and hours: 23:59:59.70 becomes 24:00:00, which has to be
  // shown as 00:00:00, and 10:59:59.55 becomes 11:00:00.
  struct Case {
    double seconds;
    const char* shown;
  } cases[] = {
      {9 * 3600 + 5 * 60 + 7.65, "09:05:08"},    {23 * 3600 + 59 * 60 + 59.70, "00:00:00"},
      {10 * 3600 + 59 * 60 + 59.55, "11:00:00"}, {0.2, "00:00:00"},
      {13 * 3600 + 30 * 60 + 1.3, "13:30:01"},
  };
  for (const Case& c : cases) {
    clock.Set(c.seconds);
    // The clock is drawn in whatever colours are current, here 3 on 1.
    console.Color(3, 1);
    console.Locate(17, 35);
    UpdateClock();
    EXPECT_EQ(Row(1, 73, 8), c.shown) << c.seconds;
    EXPECT_EQ(console.CursorRow(), 17);
    EXPECT_EQ(console.CursorColumn(), 35);
    EXPECT_EQ(CellAt(1, 73).fg, 3);
    EXPECT_EQ(CellAt(1, 80).bg, 1);
  }
}

// The clock as each present showed it.
class ClockRecorder : public screen::Display {
 public:
  void Present(const screen::Console& console) override { shown.push_back(console.Text(1, 73, 8)); }
  std::vector<std::string> shown;
};

// A printer port that takes each piece of the job in 0.3 s of the test's clock.
class SlowPort : public runtime::FileSystem {
 public:
  SlowPort(runtime::FileSystem& files, test::ManualClock& clock) : files_(files), clock_(clock) {}
  std::unique_ptr<runtime::InputChannel> OpenInput(const std::string& name) override {
    return files_.OpenInput(name);
  }
  std::unique_ptr<runtime::OutputChannel> OpenOutput(const std::string&,
                                                     runtime::OutputMode) override {
    struct Slow : runtime::OutputChannel {
      explicit Slow(test::ManualClock& c) : clock(c) {}
      // The text is dropped; a write just costs time, which makes the timer due between two pieces
      // of the job.
      void Write(std::string_view) override { clock.Advance(0.3); }
      void Close() override {}
      test::ManualClock& clock;
    };
    return std::make_unique<Slow>(clock_);
  }

 private:
  runtime::FileSystem& files_;
  test::ManualClock& clock_;
};

// While a device takes a job slowly, each move of the clock reaches the display between
// the pieces, not only once the program waits for a key again.
TEST_F(ErrorRecovery, TheClockIsShownWhileASlowJobGoesOut) {
  WriteAddressFile("QUAMO.ADD", {"Jo", "", "", "", "Pat", "", "", "ANYTOWN ST 12345"});
  ClockRecorder display;
  Attach(&display);
  clock.Set(10 * 3600);
  runtime::TimerOn(1.0, UpdateClock);
  SlowPort port(files, clock);
  program.settings.outputDevice = "LPT1";
  print::PrintEnvelope(port, program.settings);
  runtime::TimerOff();
  // The display is a local of this test, so it is detached before it goes out of scope.
  Attach(nullptr);
  const double seconds = clock.Seconds() - 10 * 3600;
  ASSERT_GT(seconds, 5.0) << "a slow job";
  std::vector<std::string> distinct;
  for (const std::string& s : display.shown)
    if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
  // A job of 5.4 s must show at least 5 - 1 = 4 different times. The assertion above keeps the
  // subtraction from going below zero.
  EXPECT_GE(distinct.size(), static_cast<size_t>(seconds) - 1)
      << "one change a second: " << testing::PrintToString(distinct);
  ASSERT_FALSE(distinct.empty());
  EXPECT_EQ(distinct.back(), Row(1, 73, 8)) << "the last one shown is the clock as it is";
}

// After a character in column 80 the cursor stays there until the next one wraps. UpdateClock has
// to restore that state as well as the position, or "y" would overwrite "x".
TEST_F(ErrorRecovery, ClockKeepsAPendingWrap) {
  console.Locate(5, 80);
  console.Print("x");
  UpdateClock();
  console.Print("y");
  EXPECT_EQ(CellAt(5, 80).ch, 'x');
  EXPECT_EQ(CellAt(6, 1).ch, 'y');
}

}  // namespace
}  // namespace quamo::shell
