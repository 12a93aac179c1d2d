#pragma once
// The printer setup of this process, read from its environment and the user's
// quamo.conf (PrinterDestinations makes sense of the text).
#include "printers/PrinterDestinations.h"

namespace quamo::printers {

// The setup of this process: its environment and the user's quamo.conf. A quamo.conf
// that exists but cannot be read, or is no regular file (a FIFO, a device, a socket: never
// waited for), is one of the setup's errors; one behind a directory that cannot be
// searched is a warning, and the setup goes on without it.
PrinterSetup LoadPrinterSetup();

}  // namespace quamo::printers
