#pragma once
// Opens the output of a printer port as its setup says: a device file, a CUPS queue,
// an IPP printer, a raw socket or a PDF file. The outputs that are not a device file
// gather the whole job; Close sends it as one job and follows it until the printer has
// printed it, so Close is the one restartable step of such a port. Every failure is a
// printer error naming the port (24, 25, 27).
#include <memory>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"

namespace quamo::printers {

// Opens the output of a port as `setup` says: device files as OpenPrinterPort does,
// anything else as a channel that prints on Close.
std::unique_ptr<runtime::OutputChannel> OpenPort(const PortSetup& setup,
                                                 const PrinterServices& services);

}  // namespace quamo::printers
