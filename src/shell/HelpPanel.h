#pragma once
// The help panel and the information banner, both on rows 1-9.
#include "shell/Program.h"

namespace quamo::shell {

// Which keys the help panel explains.
enum class HelpForm { Editor, Menu };

// The help panel in the given form. Sets state.helpShown.
void ShowHelpPanel(RunState& state, HelpForm form);
// The information banner, in a random bright colour.
void ShowInfoScreen();

}  // namespace quamo::shell
