#pragma once
// What the printers of the runtime borrow from the rest of the program: the PDF of the
// envelope, and a wait that keeps the clock and the keyboard going while a printer works.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "print/Envelopes.h"
#include "print/PrintSettings.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"
#include "runtime/TextFile.h"
#include "screen/Keyboard.h"

namespace quamo::shell {

// Waits about `milliseconds` with the clock running. Keys typed meanwhile are dropped,
// as those typed before the printer box are: a key meant for no screen that is up must
// not answer the next one (two Enters typed while a job is followed would open the
// ready box and answer it, printing a second envelope).
void WaitDroppingKeys(screen::Keyboard& keys, int milliseconds);

// The lines a job was written from, as runtime::ReadTextFile gives them: their glyphs
// and, where code page 437 lacks a character, the file's own text. Asked for when the
// PDF is made; empty when they cannot be had, and the PDF then shows the job's glyphs.
using JobLines = std::function<std::vector<runtime::TextLine>()>;

// The lines of the address file `addressFileName` in `files`, read when asked, without
// steps: a file that is gone or cannot be read gives none, and never reaches the
// error handler.
JobLines AddressFileLines(runtime::FileSystem& files, const std::string& addressFileName);

// The services for the real program printing envelope type `envelopeType` from `lines`;
// `keys` is the keyboard it has attached, `problems` what it reports at the end.
printers::PrinterServices ProgramPrinterServices(screen::Keyboard& keys,
                                                 printers::PrinterProblems& problems,
                                                 int16_t envelopeType, JobLines lines);

// What the printers are asked for to print `envelope`: its PWG name, its size, its
// words for reasons and reports, the media type. One for each type, in order.
printers::JobMedia EnvelopeMedia(const print::Envelope& envelope);
std::vector<printers::JobMedia> EveryEnvelopeMedia();

// The shift of a port's setup, as the print job takes it.
print::PositionShift ShiftOf(const printers::PortSetup& setup);

// The PDF half of the services only, for a caller with its own wait: the PDF and the
// media of envelope type `envelopeType` (1 to 6, else error 9). The PDF takes the
// letters code page 437 lacks from `lines`.
printers::PrinterServices PdfServices(int16_t envelopeType, JobLines lines = {});

}  // namespace quamo::shell
