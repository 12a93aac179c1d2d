#pragma once
// A printer on a raw TCP socket (the network port of PCL printers): the connection,
// which the printers report uses too, and the job that sends every byte on Close.
#include <functional>
#include <memory>
#include <string>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"
#include "runtime/Channels.h"

namespace quamo::printers {

// A raw TCP connection with its own deadline handling.
class Socket {
 public:
  ~Socket();
  // 0 when connected, else the printer error, and why in `why`. The host name is looked
  // up off this thread; every wait asks `keepWaiting` (the clock's turn, and false once
  // the printer has taken too long) at least every tenth of a second, and none lasts
  // past `timeoutMs`.
  int Connect(const std::string& host, int port, const std::function<bool()>& keepWaiting,
              int timeoutMs, std::string& why);
  int fd() const { return fd_; }
  // The errno of a failed Connect (0 when it failed without one).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

std::unique_ptr<runtime::OutputChannel> MakeSocketJob(PortSetup setup, PrinterServices services);

}  // namespace quamo::printers
