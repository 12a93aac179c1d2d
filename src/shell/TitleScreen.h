#pragma once
#include "shell/Program.h"

namespace quamo::shell {

// The header of rows 1-9; at start-up (helpShown false) also the cleared screen,
// the banner animation and the title line. Clears helpShown.
void ShowTitleScreen(RunState& state);

}  // namespace quamo::shell
