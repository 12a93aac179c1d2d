#pragma once
// The link to a CUPS queue or an IPP printer through libcups. Every wait inside libcups
// asks `keepWaiting` each slice, so the clock and the keys get their turn and the link
// gives up once the caller says the printer has made no progress for too long.
#include <cups/cups.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterLink.h"

namespace quamo::printers {

class CupsLink : public PrinterLink {
 public:
  // `connectTimeoutMs` bounds the connect itself; `keepWaiting` may throw to end the
  // program, which the link rethrows once libcups has returned.
  CupsLink(Destination destination, std::function<bool()> keepWaiting, int connectTimeoutMs);
  ~CupsLink() override;
  CupsLink(const CupsLink&) = delete;
  CupsLink& operator=(const CupsLink&) = delete;

  Reach Connect() override;
  bool TimedOut() const override { return timedOut_; }
  bool Supports(const std::string& attribute, const std::string& value) override;
  PrinterStatus QueryPrinter() override;
  PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>& names) override;
  JobStatus QueryJob(int jobId) override;
  CreateAnswer CreateJob(const std::vector<JobOption>& options) override;
  SendOutcome SendDocument(int jobId, const std::string& format,
                           std::string_view document) override;
  bool CancelJob(int jobId) override;

  // libcups' own handles, for what the interface above does not ask (cupsCopyDestInfo's
  // media tables, for one); valid once Connect has said Connected.
  http_t* Http() { return http_; }
  cups_dest_t* Dest() { return dest_; }
  cups_dinfo_t* Info() { return info_; }
  const std::string& Uri() const { return uri_; }

 private:
  // Sends `request` (freed here) and returns the response (the caller frees it), or
  // nothing when the printer did not answer.
  ipp_t* Do(ipp_t* request);
  // Throws what keepWaiting threw inside libcups.
  void Rethrow();
  static int OnSlice(http_t*, void* data);

  Destination destination_;
  std::function<bool()> keepWaiting_;
  int connectTimeoutMs_;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  std::string uri_, resource_;
  bool timedOut_ = false;
  std::exception_ptr pending_;
};

// The link for a port's destination, as the IPP job makes it.
std::unique_ptr<PrinterLink> MakeCupsLink(const Destination& destination,
                                          std::function<bool()> keepWaiting, int timeoutMs);

bool IppOk(ipp_status_t status);

// The user's default CUPS destination, when a CUPS server answers with one.
bool CupsDefaultExists();

}  // namespace quamo::printers
