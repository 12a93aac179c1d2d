#pragma once
// The link to a CUPS queue or an IPP printer through libcups. Every wait inside libcups
// asks `keepWaiting` each slice, so the clock and the keys get their turn and the link
// gives up once the caller says the printer has made no progress for too long.
#include <cups/cups.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printers/BoundedWork.h"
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
  std::optional<PrinterMedia> MediaOfSize(int width, int length, bool ready) override;
  bool MediaUnknown() const override { return mediaUnknown_; }
  JobStatus QueryJob(int jobId) override;
  CreateAnswer CreateJob(const std::vector<JobOption>& options) override;
  SendOutcome SendDocument(int jobId, const std::string& format,
                           std::string_view document) override;
  bool CancelJob(int jobId) override;
  std::string Problem() const override { return problem_; }

  // What an ipps:// printer's certificate is to quamo ("TLS: trusted since ..."), or
  // empty for a connection without TLS.
  const std::string& TlsState() const { return tls_; }
  // The name of the CUPS destination found (the user's default, for one), or empty.
  std::string DestinationName() const;

  // libcups' own handles, for what the interface above does not ask; valid once Connect
  // has said Connected.
  http_t* Http() { return http_; }
  cups_dest_t* Dest() { return dest_; }
  const std::string& Uri() const { return uri_; }

 private:
  // Sends `request` (freed here) and returns the response (the caller frees it), or
  // nothing when the printer did not answer. Do adds the printer's URI and the user
  // first; Send sends the request as it is.
  ipp_t* Do(ipp_t* request);
  ipp_t* Send(ipp_t* request);
  Reach ConnectWithin(const Pace& pace);
  // libcups' media tables of the printer, made once (again when the ready media may
  // have changed); false when the printer gave none in time.
  bool LoadMedia();
  // Throws what keepWaiting threw inside libcups.
  void Rethrow();
  static int OnSlice(http_t*, void* data);

  Destination destination_;
  std::function<bool()> keepWaiting_;
  int connectTimeoutMs_;
  cups_dest_t* dest_ = nullptr;
  http_t* http_ = nullptr;
  // The values of each "...-supported" attribute asked so far, by the attribute.
  std::map<std::string, std::vector<std::string>> supported_;
  // What cupsCopyDestInfo made of the printer (its requests run on a thread of their
  // own, see LoadMedia), and when.
  struct MediaTables;
  std::shared_ptr<MediaTables> media_;
  long long mediaLoadedMs_ = 0;
  bool mediaUnknown_ = false;
  std::string uri_, resource_;
  std::string problem_, tls_;
  bool toCupsServer_ = false;
  bool timedOut_ = false;
  std::exception_ptr pending_;
};

// The link for a port's destination, as the IPP job makes it.
std::unique_ptr<PrinterLink> MakeCupsLink(const Destination& destination,
                                          std::function<bool()> keepWaiting, int timeoutMs);

bool IppOk(ipp_status_t status);

// The user's default CUPS destination, looked up off this thread within `timeoutMs`
// with `wait` giving the clock its turn: its name, or nothing and why in `problem`.
std::optional<std::string> CupsDefault(int timeoutMs, const std::function<void(int)>& wait,
                                       std::string& problem);

}  // namespace quamo::printers
