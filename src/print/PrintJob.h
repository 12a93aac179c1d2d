#pragma once
#include <string>

namespace quamo::print {

// The ready box; returns the first key pressed in `menuChoice`.
void ReadyToPrintScreen(std::string& menuChoice);
// Writes one complete PCL 5 envelope job from the print settings.
void PrintEnvelope();

}  // namespace quamo::print
