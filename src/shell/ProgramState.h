#pragma once
// The two program-wide records: the print settings and the run state. They exist
// once and live for the whole run; the dialogs and editors change their fields
// through references.
#include <cstdint>
#include <string>

namespace quamo::shell {

struct PrintSettings {
  std::string addressFileName = "QUAMO.ADD";
  std::string copies = "1";
  std::string typeface = "UNIVERSE";
  std::string returnPointSize = "12";
  std::string mailingPointSize = "16";
  std::string envelopeName = "COM #10";
  int16_t envelopeType = 1;
  std::string outputDevice = "LPT1";
  std::string barcode;
};

struct RunState {
  bool barcodeWanted = true;
  std::string barcodeSaved;
  int16_t errorCount = 0;
  bool helpShown = false;
  bool helpForMenu = false;
  std::string menuChoice;
};

PrintSettings& Settings();
RunState& State();
// Puts both records back to their values at start-up (for a new run in tests).
void ResetProgramState();

// The one normal end: grey on black, clear screen, end the program with `status`
// (0 unless the end reports a failure). Does not return.
[[noreturn]] void ExitProgram(int status = 0);

}  // namespace quamo::shell
