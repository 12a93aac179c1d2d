#pragma once
// The connection to a CUPS queue or an IPP printer through libcups, and the two
// questions every job and the printers report ask: the printer's state, a job's state.
#include <cups/cups.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"

namespace quamo::printers {

inline constexpr const char* kPclFormat = "application/vnd.hp-pcl";
inline constexpr const char* kPdfFormat = "application/pdf";

bool IppOk(ipp_status_t status);

// The printer error a printer's state reasons stand for, or 0.
int CodeOfReasons(const std::vector<std::string>& reasons);

// One connection to a CUPS queue or an IPP printer, with its destination and the
// printer's capabilities. Every wait in it gives the clock and the keys their turn and
// gives up once the printer has shown no progress for the printer timeout.
class IppConnection {
 public:
  IppConnection(const Destination& destination, std::function<void(int)> wait,
                SteadyClock::time_point* lastProgress, int timeoutMs);
  ~IppConnection() {
    if (info_) cupsFreeDestInfo(info_);
    if (http_) httpClose(http_);
    if (dest_) cupsFreeDests(1, dest_);
  }
  IppConnection(const IppConnection&) = delete;
  IppConnection& operator=(const IppConnection&) = delete;

  bool Found() const { return dest_ != nullptr; }
  bool Connected() const { return http_ && httpGetFd(http_) >= 0 && info_; }
  bool TimedOut() const { return timedOut_; }
  const std::string& Uri() const { return uri_; }
  http_t* Http() { return http_; }
  cups_dest_t* Dest() { return dest_; }
  cups_dinfo_t* Info() { return info_; }

  bool TakesPcl() {
    return cupsCheckDestSupported(http_, dest_, info_, "document-format", kPclFormat) != 0;
  }

  // Sends `request` (freed here) and returns the response (the caller frees it), or
  // nothing when the printer did not answer.
  ipp_t* Do(ipp_t* request) {
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = cupsDoRequest(http_, request, resource_.empty() ? "/" : resource_.c_str());
    Rethrow();
    return response;
  }

  // Throws what the wait threw inside libcups (the end of the program).
  void Rethrow() {
    if (pending_) {
      std::exception_ptr e = pending_;
      pending_ = nullptr;
      std::rethrow_exception(e);
    }
  }

 private:
  static int OnSlice(http_t*, void* data);

  std::function<void(int)> wait_;
  SteadyClock::time_point* lastProgress_;
  int timeoutMs_;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  std::string uri_, resource_;
  bool timedOut_ = false;
  std::exception_ptr pending_;
};

struct PrinterStatus {
  bool answered = false;
  int state = 0;  // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;
  int upTime = -1;
  std::string signature;  // what changes when the printer makes progress
};

PrinterStatus QueryPrinter(IppConnection& c);

struct JobStatus {
  enum { NoAnswer, NotFound, Found } kind = NoAnswer;
  int state = 0;
  std::vector<std::string> reasons;
  std::string signature;
};

JobStatus QueryJob(IppConnection& c, int jobId);

// The user's default CUPS destination, when a CUPS server answers with one.
bool CupsDefaultExists();

}  // namespace quamo::printers
