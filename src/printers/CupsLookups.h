#pragma once
// The look-ups and the connect of a CUPS queue or an IPP printer, each bounded by the
// printer timeout and with the clock running: the CUPS look-ups run on a thread of
// their own with their own connection to the server; a printer's host name is looked up
// off the main thread and its connect and TLS handshake wait in slices.
#include <cups/cups.h>

#include <functional>
#include <string>
#include <vector>

#include "printers/BoundedWork.h"

namespace quamo::printers {

struct CupsDestLookUp {
  cups_dest_t* dest = nullptr;  // the caller frees it (cupsFreeDests(1, dest))
  bool serverAnswers = false;   // a CUPS server took the connection and answered
  std::string problem;          // why there is no destination, in words
};

// The CUPS destination `queue` ("NAME" or "NAME/INSTANCE"; empty: the user's default,
// as cupsGetNamedDest finds it), within `timeoutMs`.
CupsDestLookUp LookUpCupsDest(const std::string& queue, int timeoutMs, const Pace& pace);

struct CupsListing {
  bool serverAnswers = false;
  std::string problem;             // why no server answers, in words
  std::vector<std::string> names;  // "NAME" or "NAME/INSTANCE"
  std::string defaultName;         // empty: none
};

// Every CUPS destination of the user, within `timeoutMs`.
CupsListing ListCupsDests(int timeoutMs, const Pace& pace);

// The CUPS server as libcups reaches it: "localhost:631", "/run/cups/cups.sock".
std::string CupsServerName();

struct PrinterConnection {
  http_t* http = nullptr;  // the caller closes it; nothing when `problem` says why
  std::string problem;
  bool timedOut = false;
};

// Connects to `host`:`port` (TLS when `encrypted`): the name looked up off this thread,
// the connect and every wait after it in slices of `slice`, which says whether to go on.
// The TLS certificate is not judged here.
PrinterConnection ConnectPrinter(const std::string& host, int port, bool encrypted, int timeoutMs,
                                 const Pace& pace, http_timeout_cb_t slice, void* sliceData);

}  // namespace quamo::printers
