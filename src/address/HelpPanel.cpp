#include "address/HelpPanel.h"

#include "shell/ProgramState.h"

namespace quamo::address {

// Placeholders until the help panel lands.
void ShowHelpPanel() { shell::State().helpShown = true; }
void ShowInfoScreen() {}

}  // namespace quamo::address
