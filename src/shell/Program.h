#pragma once
// The run's one record: the print settings and the state of the run. The main loop's
// caller owns it for the whole run and every screen gets it by reference; nothing
// else keeps a copy.
#include <cstdint>
#include <string>
#include <vector>

#include "print/PrintSettings.h"
#include "runtime/Errors.h"

namespace quamo::shell {

struct RunState {
  bool barcodeWanted = true;  // the bar-code switch of the menu
  std::string barcodeSaved;   // the bar-code string while the switch is off
  int16_t errorCount = 0;     // errors since the menu last came up; the fifth ends the run
  bool helpShown = false;     // the help panel is on rows 1-9
  std::string menuChoice;     // the last key of the menu or the ready box
  // The device name of the last device error; empty until one happens, never cleared.
  std::string lastDevice;
  // The report lines of an unrecoverable error, kept for standard error.
  std::vector<std::string> reportLines;
};

struct Program {
  print::PrintSettings settings;
  RunState state;
  // The shift of each port's printer (quamo.conf, QUAMO_LPTn_SHIFT); QUAMO.PRT has none.
  print::PositionShift lpt1Shift, lpt2Shift;
  // What every start of the screen begins with: the values of print/PrintSettings.h, or
  // those quamo.conf gives; the bar-code switch likewise.
  print::PrintSettings start;
  bool barcodeAtStart = true;
};

// The settings of a job to the output device of `program`'s settings: those settings with
// that port's shift.
print::PrintSettings JobSettings(const Program& program);

// The one normal end: grey on black, clear screen, end the program with `status`.
// Does not return.
[[noreturn]] void ExitProgram(int status = runtime::exit_status::kNormal);

}  // namespace quamo::shell
