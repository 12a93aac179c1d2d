/*
 * Opens a libcups connection to a queue or printer and turns its IPP replies into plain status
 * structs. The constructor finds the destination, connects, installs OnSlice and loads the
 * capabilities; when a step fails it returns early, and Found and Connected tell how far it got.
 * OnSlice runs inside libcups, so it stores an exception in `pending_`, and Rethrow throws it once
 * libcups has returned. QueryPrinter and QueryJob send through Do, then read the status of that
 * request from cupsLastError. Both build a signature string, which a caller can compare between
 * polls to notice progress.
 */
#include "printers/IppConnection.h"

#include <algorithm>
#include <cstring>

#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// Removes one severity suffix, so that CodeOfReasons can compare whole words: "media-empty-error"
// has 17 characters, and dropping the 6 of "-error" leaves "media-empty". A keyword that consists
// of the suffix alone is kept.
std::string KeywordWithoutSeverity(std::string keyword) {
  for (const char* suffix : {"-report", "-warning", "-error"}) {
    size_t n = std::strlen(suffix);
    if (keyword.size() > n && keyword.compare(keyword.size() - n, n, suffix) == 0)
      return keyword.substr(0, keyword.size() - n);
  }
  return keyword;
}

// A null response or an absent attribute gives an empty list, and values that are not strings are
// skipped.
std::vector<std::string> Keywords(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  for (int i = 0; attr && i < ippGetCount(attr); ++i) {
    const char* s = ippGetString(attr, i, nullptr);
    if (s) out.push_back(KeywordWithoutSeverity(s));
  }
  return out;
}

// `otherwise` covers a null response and an absent attribute, so callers can choose a value that
// stands apart from real ones.
int IntegerOf(ipp_t* response, const char* name, int otherwise) {
  ipp_attribute_t* attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  return attr ? ippGetInteger(attr, 0) : otherwise;
}

// How long one wait inside libcups lasts before the clock and the keys get their turn.
constexpr double kHttpSliceSeconds = 0.1;

}  // namespace

// `lastProgress` is kept as a pointer, so the caller's later updates push the timeout back; it
// must outlive the connection.
IppConnection::IppConnection(const Destination& destination, std::function<void(int)> wait,
                             SteadyClock::time_point* lastProgress, int timeoutMs)
    : wait_(std::move(wait)), lastProgress_(lastProgress), timeoutMs_(timeoutMs) {
  if (destination.kind == DestinationKind::Cups) {
    std::string name = destination.queue, instance;
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
      instance = name.substr(slash + 1);
      name.resize(slash);
    }
    // An empty queue name is passed as null, which asks libcups for the default destination.
    dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(),
                             instance.empty() ? nullptr : instance.c_str());
    if (!dest_) return;
    const char* uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
    if (uri) uri_ = uri;
  } else {
    uri_ = destination.uri;
    dest_ = cupsGetDestWithURI(nullptr, uri_.c_str());
    if (!dest_) return;
    // libcups 2.4 connects to a bare URI only when the destination names it so.
    dest_->num_options =
        cupsAddOption("printer-uri-supported", uri_.c_str(), dest_->num_options, &dest_->options);
  }
  unsigned flags =
      destination.kind == DestinationKind::Cups ? CUPS_DEST_FLAGS_NONE : CUPS_DEST_FLAGS_DEVICE;
  char resource[1024] = "";
  // libcups writes the request path into `resource`, which Do later posts to. The timeout is
  // raised to at least one second.
  http_ = cupsConnectDest(dest_, flags, std::max(timeoutMs_, 1000), nullptr, resource,
                          sizeof resource, nullptr, nullptr);
  // Leaves `info_` null, which makes Connected() false.
  if (!http_ || httpGetFd(http_) < 0) return;
  resource_ = resource;
  httpSetTimeout(http_, kHttpSliceSeconds, &IppConnection::OnSlice, this);
  info_ = cupsCopyDestInfo(http_, dest_);
  Rethrow();
}

// Returning 0 makes libcups give up the wait, 1 lets it go on. An exception must not pass through
// the C frames of libcups, so it is caught and stored here.
int IppConnection::OnSlice(http_t*, void* data) {
  auto* self = static_cast<IppConnection*>(data);
  // One libcups call can wait several times; once an exception is stored, later waits end at once
  // without calling `wait_` again.
  if (self->pending_) return 0;
  try {
    if (self->wait_) self->wait_(0);
  } catch (...) {
    self->pending_ = std::current_exception();
    return 0;
  }
  // Measured from the last progress, not from the start of the request: with a timeout of 30000
  // ms, a long job goes on as long as `lastProgress_` is renewed more often than that. `timedOut_`
  // stays set afterwards.
  if (MillisecondsSince(*self->lastProgress_) >= self->timeoutMs_) {
    self->timedOut_ = true;
    return 0;
  }
  return 1;
}

// The success codes form a range at the low end, so a request accepted with some attributes
// ignored or substituted counts as ok.
bool IppOk(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Takes two passes so that missing paper wins whatever the order: {"door-open", "media-empty"}
// gives kOutOfPaper, not kDeviceFault. The severity is already stripped, so a warning counts like
// an error.
int CodeOfReasons(const std::vector<std::string>& reasons) {
  for (const std::string& r : reasons)
    if (r == "media-empty" || r == "media-needed") return code::kOutOfPaper;
  for (const std::string& r : reasons)
    if (r == "media-jam" || r == "door-open" || r == "cover-open" || r == "offline" ||
        r == "shutdown" || r == "paused" || r == "stopped" || r == "interlock-open" ||
        r == "output-area-full" || r == "input-tray-missing")
      return code::kDeviceFault;
  return 0;
}

// With no reply or an error status, `answered` stays false and the state stays 0.
PrinterStatus QueryPrinter(IppConnection& c) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-up-time"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = c.Do(request);
  PrinterStatus s;
  if (response && IppOk(cupsLastError())) {
    s.answered = true;
    s.state = IntegerOf(response, "printer-state", 0);
    s.reasons = Keywords(response, "printer-state-reasons");
    s.upTime = IntegerOf(response, "printer-up-time", -1);
    // State 5 with the reason "media-empty" gives "5,media-empty". The up time is left out, since
    // it rises by itself and would make every poll look like progress.
    s.signature = std::to_string(s.state);
    for (const std::string& r : s.reasons) s.signature += "," + r;
  }
  ippDelete(response);
  return s;
}

JobStatus QueryJob(IppConnection& c, int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  static const char* const kWanted[] = {"job-state", "job-state-reasons",
                                        "job-impressions-completed", "job-media-sheets-completed",
                                        "job-k-octets-processed"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = c.Do(request);
  JobStatus s;
  // Read straight after Do, because the next request on this thread overwrites it.
  ipp_status_t status = cupsLastError();
  // Only a reply saying the job does not exist gives NotFound; other errors leave NoAnswer, so a
  // passing failure is not taken for a vanished job.
  if (response && status == IPP_STATUS_ERROR_NOT_FOUND) {
    s.kind = JobStatus::NotFound;
  } else if (response && IppOk(status)) {
    s.kind = JobStatus::Found;
    s.state = IntegerOf(response, "job-state", 0);
    s.reasons = Keywords(response, "job-state-reasons");
    s.signature = std::to_string(s.state);
    for (const std::string& r : s.reasons) s.signature += "," + r;
    // The counters show progress while state and reasons stand still. For example
    // "5,job-printing;3;-1;120" means 3 impressions, no sheet count reported and 120 units of 1024
    // octets.
    for (const char* n :
         {"job-impressions-completed", "job-media-sheets-completed", "job-k-octets-processed"})
      s.signature += ";" + std::to_string(IntegerOf(response, n, -1));
  }
  ippDelete(response);
  return s;
}

// Asks over libcups' default connection on the calling thread, without OnSlice. The destination is
// needed only for the test, so it is freed at once.
bool CupsDefaultExists() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  cupsFreeDests(1, dest);
  return true;
}

}  // namespace quamo::printers
