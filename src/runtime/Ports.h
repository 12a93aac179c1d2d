#pragma once
// The printer ports as the file system knows them: the names LPT1 and LPT2 open a
// printer rather than a file, and where each goes is decided above the runtime.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime/Channels.h"

namespace quamo::runtime {

// True for the names that are printer ports (LPT1, LPT2) rather than files.
bool IsPrinterPort(const std::string& name);

// Opens the output of a printer port by its name; where a program routes its ports.
using PortOpener = std::function<std::unique_ptr<OutputChannel>(const std::string& port)>;

// The device name of a port in an error report: padded with blanks to 8 characters.
std::string DeviceNameOf(const std::string& port);

// write(2) that answers EPIPE instead of ending the process with SIGPIPE when the
// other end (a printer, the reader of a FIFO) has gone away.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size);

}  // namespace quamo::runtime
