/*
 * Keeps the print settings and run state as function-local statics, built on first use, and hands
 * out references; a reset assigns fresh values in place, so references taken earlier stay valid.
 */
#include "shell/ProgramState.h"

#include "runtime/Errors.h"
#include "screen/Devices.h"

namespace quamo::shell {

namespace {
PrintSettings& settings() {
  static PrintSettings s;
  return s;
}
RunState& state() {
  static RunState s;
  return s;
}
}  // namespace

PrintSettings& Settings() { return settings(); }
RunState& State() { return state(); }

void ResetProgramState() {
  settings() = PrintSettings{};
  state() = RunState{};
}

void ExitProgram(int status) {
  screen::Console& con = screen::Con();
  con.Color(7, 0);
  con.Cls();
  throw runtime::ProgramEnd{status};
}

}  // namespace quamo::shell
