#include "printers/CupsLink.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "printers/BoundedWork.h"
#include "printers/CupsLookups.h"
#include "printers/IppExchange.h"
#include "printers/TlsTrust.h"

namespace quamo::printers {

namespace {

// How long one wait inside libcups lasts before the clock and the keys get their turn.
constexpr double kHttpSliceSeconds = 0.1;
// The largest piece of a document handed to libcups at once.
constexpr size_t kWriteChunk = 65536;

std::string KeywordWithoutSeverity(std::string keyword) {
  for (const char* suffix : {"-report", "-warning", "-error"}) {
    size_t n = std::strlen(suffix);
    if (keyword.size() > n && keyword.compare(keyword.size() - n, n, suffix) == 0)
      return keyword.substr(0, keyword.size() - n);
  }
  return keyword;
}

std::vector<std::string> Keywords(ipp_t* response, const char* name) {
  std::vector<std::string> out;
  ipp_attribute_t* attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  for (int i = 0; attr && i < ippGetCount(attr); ++i) {
    const char* s = ippGetString(attr, i, nullptr);
    if (s) out.push_back(KeywordWithoutSeverity(s));
  }
  return out;
}

int IntegerOf(ipp_t* response, const char* name, int otherwise) {
  ipp_attribute_t* attr = response ? ippFindAttribute(response, name, IPP_TAG_ZERO) : nullptr;
  return attr ? ippGetInteger(attr, 0) : otherwise;
}

std::string AttributeText(ipp_attribute_t* attr) {
  size_t size = ippAttributeString(attr, nullptr, 0);
  std::string text(size + 1, '\0');
  ippAttributeString(attr, text.data(), text.size());
  text.resize(size);
  return text;
}

// Value `i` of `attr` in IPP's text form.
std::string ValueText(ipp_attribute_t* attr, int i) {
  ipp_tag_t tag = ippGetValueTag(attr);
  if (tag == IPP_TAG_BEGIN_COLLECTION) {
    ipp_t* one = ippNew();
    ipp_attribute_t* copy =
        ippAddCollection(one, IPP_TAG_PRINTER, "value", ippGetCollection(attr, i));
    std::string text = AttributeText(copy);
    ippDelete(one);
    return text;
  }
  if (const char* s = ippGetString(attr, i, nullptr)) return s;
  // Numbers, enums, ranges and resolutions hold no comma: the text of all the values
  // is cut at them.
  std::string all = AttributeText(attr);
  size_t from = 0;
  for (int k = 0; k < i && from != std::string::npos; ++k) {
    from = all.find(',', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return {};
  return all.substr(from, all.find(',', from) - from);
}

}  // namespace

bool IppOk(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

CupsLink::CupsLink(Destination destination, std::function<bool()> keepWaiting, int connectTimeoutMs)
    : destination_(std::move(destination)),
      keepWaiting_(std::move(keepWaiting)),
      connectTimeoutMs_(connectTimeoutMs) {}

CupsLink::~CupsLink() {
  if (http_) httpClose(http_);
  if (dest_) cupsFreeDests(1, dest_);
}

namespace {

// The path of a printer URI: the resource its requests go to.
std::string ResourceOf(const std::string& uri) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return "/";
  return resource;
}

std::string Seconds(int ms) {
  return std::to_string((ms + 999) / 1000) + " s";
}

}  // namespace

PrinterLink::Reach CupsLink::Connect() {
  RefusePasswords();
  // The waits of the look-ups and the connect give the clock and keys their turn each
  // slice, and end once the caller says the printer has taken too long.
  Pace pace = PaceAsking(keepWaiting_);
  try {
    return ConnectWithin(pace);
  } catch (const GaveUp&) {
    timedOut_ = true;
    problem_ = "the printer does not answer within " + Seconds(connectTimeoutMs_);
    return Reach::Unreachable;
  }
}

PrinterLink::Reach CupsLink::ConnectWithin(const Pace& pace) {
  std::string host;
  int port = 0;
  bool encrypted = false;
  if (destination_.kind == DestinationKind::Cups) {
    CupsDestLookUp found = LookUpCupsDest(destination_.queue, connectTimeoutMs_, pace);
    if (!found.dest) {
      problem_ = found.problem;
      return found.serverAnswers ? Reach::NotFound : Reach::Unreachable;
    }
    dest_ = found.dest;
    const char* uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
    if (uri) uri_ = uri;
    resource_ = uri ? ResourceOf(uri_) : "/printers/" + std::string(dest_->name);
    host = cupsServer();
    port = ippPort();
    encrypted = cupsEncryption() == HTTP_ENCRYPTION_ALWAYS;
    toCupsServer_ = true;
  } else {
    uri_ = destination_.uri;
    dest_ = cupsGetDestWithURI(nullptr, uri_.c_str());
    if (!dest_) {
      problem_ = "libcups takes no destination from " + uri_;
      return Reach::NotFound;
    }
    // libcups 2.4 connects to a bare URI only when the destination names it so.
    dest_->num_options =
        cupsAddOption("printer-uri-supported", uri_.c_str(), dest_->num_options, &dest_->options);
    char scheme[32], user[256], name[256], resource[1024];
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri_.c_str(), scheme, sizeof scheme, user, sizeof user,
                        name, sizeof name, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
      problem_ = "not a printer URI: " + uri_;
      return Reach::NotFound;
    }
    resource_ = resource;
    host = name;
    encrypted = destination_.encrypted || std::string(scheme) == "ipps";
  }
  if (!host.empty() && host[0] == '/') {
    // The CUPS server's local socket: no name to look up, nothing far away to wait for.
    http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                         std::max(connectTimeoutMs_, 1000), nullptr);
    if (!http_) {
      problem_ = "no CUPS server at " + host;
      return Reach::Unreachable;
    }
    httpSetTimeout(http_, kHttpSliceSeconds, &CupsLink::OnSlice, this);
  } else {
    PrinterConnection c =
        ConnectPrinter(host, port, encrypted, connectTimeoutMs_, pace, &CupsLink::OnSlice, this);
    Rethrow();
    if (!c.http) {
      problem_ = c.problem;
      timedOut_ = timedOut_ || c.timedOut;
      return Reach::Unreachable;
    }
    http_ = c.http;
  }
  if (encrypted) {
    Environment env = [](const std::string& name) -> std::optional<std::string> {
      const char* value = std::getenv(name.c_str());
      if (!value) return std::nullopt;
      return std::string(value);
    };
    TlsCheck check = CheckCertificate(http_, host, TrustDirectory(env), std::time(nullptr));
    tls_ = check.text;
    if (!Trusted(check.verdict)) {
      problem_ = check.text;
      return Reach::Unreachable;
    }
  }
  // A printer that answers no plain look is not connected. Every request from here on
  // is one exchange; none goes through libcups' own loops (cupsDoRequest,
  // cupsCopyDestInfo, cupsCreateDestJob), which follow a redirect without end.
  if (!QueryPrinter().answered) return Reach::Unreachable;
  return Reach::Connected;
}

std::string CupsLink::DestinationName() const {
  if (!dest_ || !dest_->name || destination_.kind != DestinationKind::Cups) return {};
  std::string name = dest_->name;
  if (dest_->instance) name += std::string("/") + dest_->instance;
  return name;
}

int CupsLink::OnSlice(http_t*, void* data) {
  auto* self = static_cast<CupsLink*>(data);
  if (self->pending_) return 0;
  try {
    if (self->keepWaiting_ && !self->keepWaiting_()) {
      self->timedOut_ = true;
      return 0;
    }
  } catch (...) {
    self->pending_ = std::current_exception();
    return 0;
  }
  return 1;
}

void CupsLink::Rethrow() {
  if (pending_) {
    std::exception_ptr e = pending_;
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
}

ipp_t* CupsLink::Do(ipp_t* request) {
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return Send(request);
}

ipp_t* CupsLink::Send(ipp_t* request) {
  IppAnswer answer = Exchange(http_, request, resource_.empty() ? "/" : resource_,
                              toCupsServer_ ? Peer::CupsServer : Peer::Printer);
  Rethrow();
  if (!answer.response) {
    problem_ = timedOut_ ? "the printer made no progress for " + Seconds(connectTimeoutMs_)
                         : answer.problem;
  } else if (!IppOk(ippGetStatusCode(answer.response))) {
    std::string message = cupsLastErrorString();
    std::string status = ippErrorString(ippGetStatusCode(answer.response));
    problem_ = "the printer answers " + status +
               (message.empty() || message == status ? "" : " (" + message + ")");
  }
  return answer.response;
}

bool CupsLink::Supports(const std::string& attribute, const std::string& value) {
  auto it = supported_.find(attribute);
  if (it == supported_.end()) {
    std::string name = attribute + "-supported";
    it = supported_.emplace(attribute, QueryPrinterAttributes({name})[name]).first;
  }
  return std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

PrinterStatus CupsLink::QueryPrinter() {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-up-time"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = Do(request);
  PrinterStatus s;
  if (response && IppOk(cupsLastError())) {
    s.answered = true;
    s.state = IntegerOf(response, "printer-state", 0);
    s.reasons = Keywords(response, "printer-state-reasons");
    s.upTime = IntegerOf(response, "printer-up-time", -1);
    s.signature = std::to_string(s.state);
    for (const std::string& r : s.reasons) s.signature += "," + r;
  }
  ippDelete(response);
  return s;
}

PrinterAttributes CupsLink::QueryPrinterAttributes(const std::vector<std::string>& names) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  std::vector<const char*> wanted;
  for (const std::string& n : names) wanted.push_back(n.c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(wanted.size()), nullptr, wanted.data());
  ipp_t* response = Do(request);
  PrinterAttributes out;
  if (response && IppOk(cupsLastError())) {
    for (const std::string& n : names) {
      ipp_attribute_t* attr = ippFindAttribute(response, n.c_str(), IPP_TAG_ZERO);
      if (!attr) continue;
      std::vector<std::string>& values = out[n];
      for (int i = 0; i < ippGetCount(attr); ++i) values.push_back(ValueText(attr, i));
    }
  }
  ippDelete(response);
  return out;
}

JobStatus CupsLink::QueryJob(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  static const char* const kWanted[] = {"job-state", "job-state-reasons",
                                        "job-impressions-completed", "job-media-sheets-completed",
                                        "job-k-octets-processed"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  ipp_t* response = Do(request);
  JobStatus s;
  ipp_status_t status = cupsLastError();
  if (response && status == IPP_STATUS_ERROR_NOT_FOUND) {
    s.kind = JobStatus::NotFound;
  } else if (response && IppOk(status)) {
    s.kind = JobStatus::Found;
    s.state = IntegerOf(response, "job-state", 0);
    s.reasons = Keywords(response, "job-state-reasons");
    s.signature = std::to_string(s.state);
    for (const std::string& r : s.reasons) s.signature += "," + r;
    for (const char* n :
         {"job-impressions-completed", "job-media-sheets-completed", "job-k-octets-processed"})
      s.signature += ";" + std::to_string(IntegerOf(response, n, -1));
  }
  ippDelete(response);
  return s;
}

CreateAnswer CupsLink::CreateJob(const std::vector<JobOption>& options) {
  cups_option_t* list = nullptr;
  int count = 0;
  for (const JobOption& o : options)
    count = cupsAddOption(o.name.c_str(), o.value.c_str(), count, &list);
  // The request cupsCreateDestJob makes, sent without libcups' loops.
  ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "envelope");
  cupsEncodeOptions2(request, count, list, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
  cupsFreeOptions(count, list);
  ipp_t* response = Send(request);
  ipp_status_t status =
      response ? ippGetStatusCode(response) : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  int jobId = IntegerOf(response, "job-id", 0);
  ippDelete(response);
  CreateAnswer a;
  if (IppOk(status) && jobId > 0) {
    a.outcome = CreateOutcome::Created;
    a.jobId = jobId;
  } else if (status == IPP_STATUS_ERROR_BUSY) {
    a.outcome = CreateOutcome::Busy;
  } else if (status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES) {
    a.outcome = CreateOutcome::AttributesRefused;
  }
  return a;
}

SendOutcome CupsLink::SendDocument(int jobId, const std::string& format,
                                   std::string_view document) {
  // The request cupsStartDestDocument makes, its document in pieces after it.
  ipp_t* request = ippNewRequest(IPP_OP_SEND_DOCUMENT);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, "envelope");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               format.c_str());
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  const std::string resource = resource_.empty() ? "/" : resource_;
  RefusePasswords();
  http_status_t started = cupsSendRequest(http_, request, resource.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  Rethrow();
  bool sent = started == HTTP_STATUS_CONTINUE;
  for (size_t at = 0; sent && at < document.size(); at += kWriteChunk) {
    size_t n = std::min(kWriteChunk, document.size() - at);
    sent = cupsWriteRequestData(http_, document.data() + at, n) == HTTP_STATUS_CONTINUE;
    Rethrow();
  }
  if (!sent) {
    problem_ =
        started == HTTP_STATUS_CONTINUE
            ? "the document could not be sent: the connection failed"
            : "the document could not be sent: " +
                  HttpProblem(http_, started, toCupsServer_ ? Peer::CupsServer : Peer::Printer);
    return SendOutcome::Unsure;
  }
  ipp_t* response = cupsGetResponse(http_, resource.c_str());
  Rethrow();
  ipp_status_t finished = response ? ippGetStatusCode(response) : IPP_STATUS_ERROR_INTERNAL;
  if (!response)
    problem_ =
        "the printer did not answer the document: " +
        HttpProblem(http_, httpGetStatus(http_), toCupsServer_ ? Peer::CupsServer : Peer::Printer);
  else if (!IppOk(finished))
    problem_ = "the printer did not take the document: " + std::string(cupsLastErrorString());
  ippDelete(response);
  if (httpGetState(http_) != HTTP_STATE_WAITING) httpFlush(http_);
  return IppOk(finished) ? SendOutcome::Sent : SendOutcome::Unsure;
}

bool CupsLink::CancelJob(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ipp_t* response = Do(request);
  bool ok = response && IppOk(cupsLastError());
  ippDelete(response);
  return ok;
}

std::unique_ptr<PrinterLink> MakeCupsLink(const Destination& destination,
                                          std::function<bool()> keepWaiting, int timeoutMs) {
  return std::make_unique<CupsLink>(destination, std::move(keepWaiting), timeoutMs);
}

std::optional<std::string> CupsDefault(int timeoutMs, const std::function<void(int)>& wait,
                                       std::string& problem) {
  CupsDestLookUp found = LookUpCupsDest("", timeoutMs, SystemPace(wait));
  if (!found.dest) {
    problem = found.problem;
    return std::nullopt;
  }
  std::string name = found.dest->name ? found.dest->name : "";
  if (found.dest->instance) name += std::string("/") + found.dest->instance;
  cupsFreeDests(1, found.dest);
  return name;
}

}  // namespace quamo::printers
