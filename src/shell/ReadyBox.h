#pragma once
#include "shell/Program.h"

namespace quamo::shell {

// The ready box before a job; leaves the first key pressed in state.menuChoice.
void ReadyToPrintScreen(Program& program);

}  // namespace quamo::shell
