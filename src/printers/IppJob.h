#pragma once
// A job for a CUPS queue or an IPP printer: its output gathers the whole job, and Close
// sends it and follows it until the printer has printed it. The job talks to the
// printer only through a PrinterLink and counts time only on the services' clock.
#include <functional>
#include <memory>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterLink.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"

namespace quamo::printers {

// Makes the link of one Close. `keepWaiting` is to be asked in every wait inside the
// link: it lets the clock and keys have their turn and says false once the printer has
// made no progress for the timeout.
using LinkMaker = std::function<std::unique_ptr<PrinterLink>(
    const Destination& destination, std::function<bool()> keepWaiting, int timeoutMs)>;

std::unique_ptr<runtime::OutputChannel> MakeIppJob(PortSetup setup, PrinterServices services,
                                                   LinkMaker makeLink);

// How long a printer's faults are not taken as a new problem right after the user has
// answered the box for it.
inline constexpr int kRetryGraceMs = 10000;

}  // namespace quamo::printers
