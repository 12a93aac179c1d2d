#pragma once
// The envelope as a PDF file: the job that writes it on Close.
#include <memory>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"

namespace quamo::printers {

std::unique_ptr<runtime::OutputChannel> MakePdfFileJob(PortSetup setup, PrinterServices services);

}  // namespace quamo::printers
