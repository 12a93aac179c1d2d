#pragma once
// Printers that are not a device file: a CUPS queue, an IPP printer, a raw socket,
// or a PDF file. Their output gathers the whole job; Close sends it as one job and
// follows it until the printer has printed it, so Close is the one restartable step
// of such a port. Every failure is a printer error naming the port (24, 25, 27).
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "printers/PrinterDestinations.h"
#include "runtime/Channels.h"

namespace quamo::printers {

// The page and copies the PCL job asks for.
struct JobMedia {
  std::string pwgMediaName;  // "iso_c5_162x229mm", ...
  int copies = 1;
};

// What the program above the runtime lends the printers.
struct PrinterServices {
  // The PDF of the envelope the PCL job prints, with `pages` identical pages. Throws
  // std::runtime_error when it cannot be made.
  std::function<std::string(std::string_view pclJob, int pages)> renderPdf;
  std::function<JobMedia(std::string_view pclJob)> mediaOf;
  // Waits about `milliseconds` (0: only a look) with the clock running and keys read
  // as in any wait of the program. May throw to end the program.
  std::function<void(int milliseconds)> wait;
};

// The setup of this process: its environment and the user's quamo.conf. A quamo.conf
// that exists but cannot be read is one of the setup's errors.
PrinterSetup LoadPrinterSetup();

// Opens the output of a port as `setup` says: device files as OpenPrinterPort does,
// anything else as a channel that prints on Close.
std::unique_ptr<runtime::OutputChannel> OpenPort(const PortSetup& setup,
                                                 const PrinterServices& services);

// Writes where both ports go, whether each answers, the format each would get and the
// CUPS destinations; true when both ports answer.
bool ReportPrinters(const PrinterSetup& setup, std::FILE* out);

// Why the last PDF could not be made or written (the box shows only the port), or empty.
const std::string& LastPdfProblem();

// How long a poll of the job's state waits before the next one.
inline constexpr int kFollowIntervalMs = 100;

}  // namespace quamo::printers
