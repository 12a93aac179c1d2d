#pragma once
// The envelope picture and the main menu drawn over it.
#include <string>

namespace quamo::shell {

// Grey field, outline with shadow, stamp, both addresses read from the address
// file, and the status line.
void EnvelopeFrame();

// Shows up to eight lines of the file: 1-4 from (r1, c1) down, 5-8 from (r2, c2) down.
void ShowAddressBlocks(int r1, int c1, int r2, int c2, const std::string& fileName);

// Draws the menu, waits for one key and leaves it in `menuChoice`: digits 1-9 mapped
// to "TFECRMOBX", Enter to "0"; F1 shows the help panel.
void MainMenuScreen(const std::string& typeface, const std::string& envelopeName,
                    const std::string& outputDevice, const std::string& returnPointSize,
                    const std::string& mailingPointSize, std::string& menuChoice,
                    const std::string& barcode);

}  // namespace quamo::shell
