#pragma once
// Start-up, the main loop and its dispatch.
#include <string>

#include "shell/Program.h"

namespace quamo::shell {

// The address file name for a command-line tail, and the message written for it
// (empty when none): ">>>QUAMO.ADD" without an argument, "<<<NAME.ADD" when .ADD
// was added. The rules hold for the name after the last "/"; the directories before
// it stay as typed. A name without a dot gets .ADD whatever its length; a path that
// ends in "/" names QUAMO.ADD in that directory.
struct CommandLineChoice {
  std::string addressFileName;
  std::string message;
};
CommandLineChoice ChooseAddressFile(const std::string& commandLineTail);

// Start-up and the main loop on `program`, which the caller owns; returns only by
// exception (runtime::ProgramEnd, or runtime::FatalError for the fatal report).
[[noreturn]] void RunQuamo(Program& program, const std::string& commandLineTail);

// The menu key of the digit 1 to 9 the menu shows ('T' for 1, 'X' for 9), from the
// main loop's action table; 0 for any other number.
char MenuLetterOf(int digit);

// The bar-code switch: print::barcode::kBarcodeOff in place of the string, and back.
void ToggleBarcode(RunState& state, std::string& barcode);

// The copies prompt at row 16, column 28; an empty answer gives "1".
void CopiesPrompt(Program& program);

}  // namespace quamo::shell
