#pragma once
// What the printers of the runtime borrow from the rest of the program: the PDF of the
// envelope, and a wait that keeps the clock and the keyboard going while a printer works.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "printers/OpenPort.h"
#include "printers/PrinterServices.h"
#include "screen/Keyboard.h"

namespace quamo::shell {

// A keyboard that keeps the keys typed while a printer is followed, and hands them out
// first, as a PC's keyboard buffer did while it printed.
class TypeAheadKeyboard : public screen::Keyboard {
 public:
  explicit TypeAheadKeyboard(screen::Keyboard& keys) : keys_(keys) {}
  std::string Read(int timeoutMs) override;
  // Waits about `milliseconds` with the clock running, keeping what is typed meanwhile.
  void WaitKeeping(int milliseconds);
  // Forgets the kept keys.
  void Discard() { kept_.clear(); }

 private:
  screen::Keyboard& keys_;
  std::deque<std::string> kept_;
};

// The services for the real program printing envelope type `envelopeType`; `keys` is
// the keyboard it has attached, `problems` what it reports at the end.
printers::PrinterServices ProgramPrinterServices(TypeAheadKeyboard& keys,
                                                 printers::PrinterProblems& problems,
                                                 int16_t envelopeType);

// Opens a port for the real program. Keys typed while a printer was followed are kept
// for the menu, but not when the printer fails: the printer-problem box waits for a key
// pressed after it appeared.
std::unique_ptr<runtime::OutputChannel> OpenProgramPort(const printers::PortSetup& setup,
                                                        const printers::PrinterServices& services,
                                                        TypeAheadKeyboard& keys);

// The PDF half of the services only, for a caller with its own wait: the PDF and the
// media of envelope type `envelopeType` (1 to 6, else error 9).
printers::PrinterServices PdfServices(int16_t envelopeType);

}  // namespace quamo::shell
