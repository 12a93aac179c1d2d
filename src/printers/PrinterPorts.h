#pragma once
// Where the printer ports LPT1 and LPT2 go on this machine, and how a write to one
// turns into the printer errors a DOS program saw.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "printers/PrinterDestinations.h"
#include "runtime/Channels.h"
#include "runtime/Ports.h"

namespace quamo::printers {

// For each port name, the device files to try in order.
using PortTable = std::map<std::string, std::vector<std::string>>;

// LPT1: /dev/lp0, else /dev/usb/lp0; LPT2: /dev/lp1, else /dev/usb/lp1.
const PortTable& DefaultPortTable();

// Opens a printer port for writing without ever creating a file. Failures are
// device errors naming the port as DOS did ("LPT1" and four blanks):
//   no device or it cannot be opened, an I/O error      -> 25 device fault
//   no space left on the device (the driver's paper out) -> 27 out of paper
//   busy, or no byte taken within the write timeout      -> 24 device timeout
// The driver is put in abort-on-error mode where it knows that mode, and the
// channel writes without blocking, so no write ever waits without end.
// `timeoutMs` is how long a write may go without the printer taking a byte.
std::unique_ptr<runtime::OutputChannel> OpenPrinterPort(const std::string& port,
                                                        const PortTable& table,
                                                        int timeoutMs = kDefaultPrinterTimeoutMs);
// Opens the ports of `table` as OpenPrinterPort does: the file system's port opener
// for a setup of device files only.
runtime::PortOpener DevicePortOpener(PortTable table, int timeoutMs = kDefaultPrinterTimeoutMs);
// The same for one list of device files; nothing when no device is under any of them,
// and then `why` (when given) says so in words: "/dev/lp0 and /dev/usb/lp0 do not exist".
std::unique_ptr<runtime::OutputChannel> OpenPrinterDevice(const std::string& port,
                                                          const std::vector<std::string>& paths,
                                                          int timeoutMs,
                                                          std::string* why = nullptr);

}  // namespace quamo::printers
