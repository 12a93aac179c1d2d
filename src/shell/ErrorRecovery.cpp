#include "shell/ErrorRecovery.h"

#include <cstdio>

#include "address/AddressFile.h"
#include "runtime/Clock.h"
#include "runtime/Numbers.h"
#include "screen/Devices.h"
#include "screen/Keyboard.h"
#include "screen/Toolkit.h"
#include "shell/ProgramState.h"

namespace quamo::shell {

namespace {

// The two report lines of an unrecoverable error, kept for standard error.
std::vector<std::string>& reportLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Status of the end after the stop box: the job did not get through.
constexpr int kTooManyErrorsStatus = 2;

void StopBox() {
  screen::Console& con = screen::Con();
  con.Color(0, 12);
  screen::DrawShadowBox(8, 20, 10, 51, 0);
  con.Color(0, 12);
  con.Locate(12, 22);
  con.PrintLine(" NOW TERMINATING");
  con.Locate(15, 22);
  con.PrintLine("FOR YOUR OWN GOOD");
  screen::Pause(6.0);
  ExitProgram(kTooManyErrorsStatus);
}

void PrinterProblemBox() {
  screen::Console& con = screen::Con();
  con.Color(12, 0);
  screen::DrawShadowBox(11, 20, 10, 48, 4);
  con.Color(4, 0);
  con.Locate(12, 18);
  const std::string& device = runtime::LastDeviceName();
  con.PrintLine(device == "M:" ? std::string("PROBLEM WITH PRINTER") : "PROBLEM WITH " + device);
  con.Locate(14, 15);
  con.PrintLine("CORRECT, THEN PRESS ANY KEY");
  con.Locate(18, 19);
  con.PrintLine("That's" + runtime::NumberText(static_cast<int>(State().errorCount)) + "Error(s)");
  con.Locate(16, 22);
  screen::InputLine("TO CONTINUE");
}

}  // namespace

runtime::Recovery HandleError(int code) {
  RunState& state = State();
  ++state.errorCount;
  if (state.errorCount > 4) StopBox();
  switch (code) {
    case runtime::code::kFileNotFound:
      address::CreateDefaultAddressFile(Settings().addressFileName);
      return runtime::Recovery::Retry;
    case runtime::code::kDeviceTimeout:
    case runtime::code::kDeviceFault:
    case runtime::code::kOutOfPaper:
      PrinterProblemBox();
      return runtime::Recovery::Retry;
    default: {
      screen::Console& con = screen::Con();
      reportLines() = {"Unrecoverable error -- " + runtime::NumberText(code),
                       "Occurred at device  -- " + runtime::LastDeviceName()};
      for (const std::string& line : reportLines()) con.PrintLine(line);
      return runtime::Recovery::Fatal;
    }
  }
}

void UpdateClock() {
  screen::Console& con = screen::Con();
  screen::Console::Position saved = con.SavePosition();
  runtime::TimeOfDay t = runtime::TheClock().Now();
  long total = t.hours * 3600L + t.minutes * 60L + t.seconds + (t.hundredths >= 50 ? 1 : 0);
  total %= 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, (total / 60) % 60,
                total % 60);
  con.Locate(1, 73);
  con.Print(text);
  con.RestorePosition(saved);
}

namespace {
std::string MessageLine(const runtime::FatalError& error) {
  return runtime::StandardMessage(error.code) + " in module " + error.module + " at address " +
         error.place;
}
}  // namespace

std::vector<std::string> FatalReportLines(const runtime::FatalError& error) {
  std::vector<std::string> lines = reportLines();
  lines.push_back(MessageLine(error));
  return lines;
}

void ShowFatalReport(const runtime::FatalError& error) {
  screen::Console& con = screen::Con();
  con.PrintLine("");
  con.PrintLine(MessageLine(error));
  con.PrintLine("");
  con.Print("Hit any key to return to system");
  screen::Pause(0.25);
  screen::WaitKey();
  con.PrintLine("");
}

}  // namespace quamo::shell
