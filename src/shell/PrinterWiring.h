#pragma once
// What the printers of the runtime borrow from the rest of the program: the PDF of the
// envelope, and a wait that keeps the clock and the keyboard going while a printer works.
#include <cstdint>
#include <string>

#include "print/PrintSettings.h"
#include "printers/PrinterServices.h"
#include "screen/Keyboard.h"

namespace quamo::shell {

// Waits about `milliseconds` with the clock running. Keys typed meanwhile are dropped,
// as those typed before the printer box are: a key meant for no screen that is up must
// not answer the next one (two Enters typed while a job is followed would open the
// ready box and answer it, printing a second envelope).
void WaitDroppingKeys(screen::Keyboard& keys, int milliseconds);

// The services for the real program printing envelope type `envelopeType`; `keys` is
// the keyboard it has attached, `problems` what it reports at the end.
printers::PrinterServices ProgramPrinterServices(screen::Keyboard& keys,
                                                 printers::PrinterProblems& problems,
                                                 int16_t envelopeType);

// The shift of a port's setup, as the print job takes it.
print::PositionShift ShiftOf(const printers::PortSetup& setup);

// The PDF half of the services only, for a caller with its own wait: the PDF and the
// media of envelope type `envelopeType` (1 to 6, else error 9).
printers::PrinterServices PdfServices(int16_t envelopeType);

}  // namespace quamo::shell
