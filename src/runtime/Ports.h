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

// Keeps the writes to one output from ending the process with SIGPIPE when the other
// end (a printer, the reader of a FIFO) has gone away: they answer EPIPE instead. Settled
// once, when the output is opened, so a write costs no more than write(2): nothing is
// done where a write cannot raise the signal (a regular file, a device) or where it is
// ignored anyway (the whole full-screen run); else SIGPIPE is held back while any such
// output is open, and one that came meanwhile is taken in when the last one closes.
// For outputs of the main thread, which is the one that writes them.
class SigpipeGuard {
 public:
  explicit SigpipeGuard(int fd);
  ~SigpipeGuard();
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

  // Whether this output holds SIGPIPE back.
  bool holding() const { return holding_; }

 private:
  bool holding_ = false;
};

}  // namespace quamo::runtime
