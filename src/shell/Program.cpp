/*
 * Ends the run with an exception carrying the status, not exit(), so callers unwind up to its
 * handler.
 */
#include "shell/Program.h"

#include "runtime/Errors.h"
#include "screen/Colours.h"
#include "screen/Platform.h"

namespace quamo::shell {

void ExitProgram(int status) {
  screen::Console& con = screen::Con();
  con.Color(screen::colour::kGrey, screen::colour::kBlack);
  con.Cls();
  throw runtime::ProgramEnd{status};
}

}  // namespace quamo::shell
