/*
 * Decides what follows a failed step: repair and retry, ask the user and retry, or give up with a
 * report. Handler and report share the run state, which carries the error count, the last device
 * named and the report lines from one call to the next. A fatal code stores its two lines there
 * first, and the report built later starts from them. The clock is separate: it runs as a timer
 * event and has to leave the cursor where the interrupted output had it.
 */
#include "shell/ErrorRecovery.h"

#include <cstdio>

#include "address/AddressFile.h"
#include "printers/PrinterDestinations.h"
#include "runtime/Clock.h"
#include "runtime/Numbers.h"
#include "screen/Colours.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"

namespace quamo::shell {

using namespace screen::colour;

namespace {

void StopBox() {
  screen::Console& con = screen::Con();
  con.Color(kBlack, kBrightRed);
  screen::DrawShadowBox(8, 20, 10, 51, kBlack);
  con.Color(kBlack, kBrightRed);
  con.Locate(12, 22);
  con.PrintLine(" NOW TERMINATING");
  con.Locate(15, 22);
  con.PrintLine("FOR YOUR OWN GOOD");
  screen::Pause(6.0);
  // The job did not get through.
  ExitProgram(runtime::exit_status::kTooManyErrors);
}

void PrinterProblemBox(const RunState& state) {
  screen::Console& con = screen::Con();
  con.Color(kBrightRed, kBlack);
  screen::DrawShadowBox(11, 20, 10, 48, kRed);
  con.Color(kRed, kBlack);
  con.Locate(12, 18);
  // The device "M:" is shown as PRINTER; another name is shown as it is, for example "PROBLEM WITH
  // LPT1".
  const std::string& device = state.lastDevice;
  con.PrintLine(device == "M:" ? std::string("PROBLEM WITH PRINTER") : "PROBLEM WITH " + device);
  con.Locate(14, 15);
  con.PrintLine("CORRECT, THEN PRESS ANY KEY");
  con.Locate(18, 19);
  con.PrintLine("That's" + runtime::NumberText(static_cast<int>(state.errorCount)) + "Error(s)");
  con.Locate(16, 22);
  // The typed line is thrown away; the call is there to hold the retry back until the user has
  // answered.
  screen::InputLine("TO CONTINUE");
}

}  // namespace

runtime::Recovery HandleError(Program& program, const runtime::ProgramError& error) {
  RunState& state = program.state;
  // An error without a device keeps the earlier name, so the boxes and the report still have one
  // to show.
  if (!error.device().empty()) state.lastDevice = error.device();
  const int code = error.code();
  // Counting comes before the choice of action, so it also bounds the retries: errors one to four
  // are handled, the fifth ends the program. The main loop sets the count back to zero when it
  // enters the menu after editing or printing.
  ++state.errorCount;
  if (state.errorCount > 4) StopBox();
  switch (code) {
    case runtime::code::kFileNotFound:
      address::CreateDefaultAddressFile(runtime::Files(), program.settings.addressFileName);
      return runtime::Recovery::Retry;
    case runtime::code::kDeviceTimeout:
    case runtime::code::kDeviceFault:
    case runtime::code::kOutOfPaper:
      PrinterProblemBox(state);
      return runtime::Recovery::Retry;
    default: {
      screen::Console& con = screen::Con();
      // Assigned, not appended, so lines of an earlier error do not pile up. FatalReportLines puts
      // them first.
      state.reportLines = {"Unrecoverable error -- " + runtime::NumberText(code),
                           "Occurred at device  -- " + state.lastDevice};
      for (const std::string& line : state.reportLines) con.PrintLine(line);
      return runtime::Recovery::Fatal;
    }
  }
}

runtime::ErrorHandler HandlerFor(Program& program) {
  // The lambda holds a reference, so `program` must live as long as the handler is installed.
  return [&program](const runtime::ProgramError& error) { return HandleError(program, error); };
}

void UpdateClock() {
  screen::Console& con = screen::Con();
  screen::Console::Position saved = con.SavePosition();
  runtime::TimeOfDay t = runtime::TheClock().Now();
  long total = t.hours * 3600L + t.minutes * 60L + t.seconds + (t.hundredths >= 50 ? 1 : 0);
  // Half a second rounds up, which can reach a full day: 23:59:59.50 becomes 86399 + 1 = 86400,
  // and the remainder turns it into 00:00:00 instead of 24:00:00.
  total %= 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, (total / 60) % 60,
                total % 60);
  con.Locate(1, 73);
  con.Print(text);
  con.RestorePosition(saved);
  // The event also runs between the pieces of a long job, where nothing else shows the
  // screen: the change reaches the terminal now.
  screen::Present();
}

namespace {
std::string MessageLine(const runtime::FatalError& error) {
  return runtime::StandardMessage(error.code) + " in module " + error.module + " at address " +
         error.place;
}
}  // namespace

std::vector<std::string> FatalReportLines(const RunState& state, const runtime::FatalError& error) {
  std::vector<std::string> lines = state.reportLines;
  lines.push_back(MessageLine(error));
  // The file and what the system said of it, which the screen's report does not give.
  if (!error.path.empty())
    lines.push_back("quamo: " + printers::Printable(error.path) + ": " +
                    printers::Printable(error.detail.empty() ? runtime::StandardMessage(error.code)
                                                             : error.detail));
  return lines;
}

void ShowFatalReport(const runtime::FatalError& error) {
  screen::Console& con = screen::Con();
  con.PrintLine("");
  con.PrintLine(MessageLine(error));
  con.PrintLine("");
  con.Print("Hit any key to return to system");
  // The short pause comes before the wait for a key, so the report stands for a moment before a
  // key can end it.
  screen::Pause(0.25);
  screen::WaitKey();
  con.PrintLine("");
}

}  // namespace quamo::shell
