#pragma once
// A job for a CUPS queue or an IPP printer: its output gathers the whole job, and Close
// sends it once and follows it until the printer has printed it.
#include <memory>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"

namespace quamo::printers {

std::unique_ptr<runtime::OutputChannel> MakeIppJob(PortSetup setup, PrinterServices services);

}  // namespace quamo::printers
