#include "print/PrintJob.h"

namespace quamo::print {

// Placeholders until the print job lands.
void ReadyToPrintScreen(std::string& menuChoice) { menuChoice = "\x1b"; }
void PrintEnvelope() {}

}  // namespace quamo::print
