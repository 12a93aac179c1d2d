#pragma once
// The envelope picture and the main menu drawn over it.
#include <string>

#include "shell/Program.h"

namespace quamo::shell {

// Grey field, outline with shadow, stamp, both addresses read from the address
// file, and the status line.
void EnvelopeFrame(const print::PrintSettings& settings);

// Shows the eight lines of the file: 1-4 from (r1, c1) down, 5-8 from (r2, c2) down.
void ShowAddressBlocks(int r1, int c1, int r2, int c2, const std::string& fileName);

// Draws the menu of the settings, waits for one key and leaves it in
// state.menuChoice: digits 1-9 mapped to their letters (MenuLetterOf), Enter to "0";
// F1 shows the help panel.
void MainMenuScreen(Program& program);

}  // namespace quamo::shell
