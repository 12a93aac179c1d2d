#include "printers/CupsLink.h"

#include <time.h>

#include <algorithm>
#include <atomic>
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
  media_.reset();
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
  if (!http_) {
    // The connection went to a thread that outlived the printer timeout.
    ippDelete(request);
    return nullptr;
  }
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

namespace {

// The integer `name` of a collection, or -1.
int MemberInteger(ipp_t* col, const char* name) {
  ipp_attribute_t* attr = col ? ippFindAttribute(col, name, IPP_TAG_INTEGER) : nullptr;
  return attr ? ippGetInteger(attr, 0) : -1;
}

// libcups' own tolerance for the same size (5 points); anything else is another media.
constexpr int kSameSize = 176;

// The dimension `name` of a media-size collection takes `wanted`: the printer's own
// value within libcups' tolerance, or `wanted` itself within a range.
std::optional<int> Takes(ipp_t* col, const char* name, int wanted) {
  ipp_attribute_t* attr = col ? ippFindAttribute(col, name, IPP_TAG_ZERO) : nullptr;
  if (!attr) return std::nullopt;
  if (ippGetValueTag(attr) == IPP_TAG_RANGE) {
    int upper = 0;
    int lower = ippGetRange(attr, 0, &upper);
    if (wanted >= lower && wanted <= upper) return wanted;
    return std::nullopt;
  }
  if (ippGetValueTag(attr) != IPP_TAG_INTEGER) return std::nullopt;
  int value = ippGetInteger(attr, 0);
  if (std::abs(value - wanted) <= kSameSize) return value;
  return std::nullopt;
}

std::string MemberString(ipp_t* col, const char* name) {
  ipp_attribute_t* attr = col ? ippFindAttribute(col, name, IPP_TAG_ZERO) : nullptr;
  const char* s = attr ? ippGetString(attr, 0, nullptr) : nullptr;
  return s ? s : "";
}

}  // namespace

// libcups' destination information, made by cupsCopyDestInfo on a thread of its own
// with the link's connection lent to it. Held by that thread as well: when the link
// stops waiting for it, the connection stays with the thread and is closed here.
struct CupsLink::MediaTables {
  http_t* http = nullptr;
  cups_dest_t* dest = nullptr;  // a copy of the link's
  cups_dinfo_t* info = nullptr;
  int listed = 0;     // the sizes the printer lists, ready ones included
  std::string error;  // why cupsCopyDestInfo made nothing
  bool ownsHttp = false;
  ~MediaTables() {
    if (info) cupsFreeDestInfo(info);
    if (dest) cupsFreeDests(1, dest);
    if (ownsHttp && http) httpClose(http);
  }
};

namespace {

// libcups keeps the ready media for 30 seconds before it asks the printer again, on
// the thread that asks: the tables are made again before that.
constexpr long long kReadyFreshMs = 25000;

// Gives up the waits of the media tables' thread once abandoned or past its deadline.
struct TablesClock {
  const std::atomic<bool>* abandoned;
  long long deadline;
  static int OnSlice(http_t*, void* data) {
    auto* self = static_cast<TablesClock*>(data);
    return *self->abandoned || SystemPace(nullptr).nowMs() >= self->deadline ? 0 : 1;
  }
};

}  // namespace

bool CupsLink::LoadMedia() {
  long long now = SystemPace(nullptr).nowMs();
  if (media_ && now - mediaLoadedMs_ < kReadyFreshMs) return media_->info != nullptr;
  if (!http_) return false;
  auto tables = std::make_shared<MediaTables>();
  tables->http = http_;
  cupsCopyDest(dest_, 0, &tables->dest);
  const int timeoutMs = connectTimeoutMs_;
  // libcups tells a CUPS queue from a printer by this thread's server and port, which a
  // new thread has yet to learn.
  const std::string server = cupsServer();
  const int serverPort = ippPort();
  // cupsCopyDestInfo and libcups' look at the ready media loop over their requests
  // (a redirect, a password, a busy printer): they run on a thread of their own, within
  // the printer timeout, while this one waits with the clock and the keys going.
  // Past the printer timeout, or when the wait ends the program, the thread still has
  // the connection: it is the thread's to close.
  auto leave = [&] {
    tables->ownsHttp = true;
    http_ = nullptr;
    media_.reset();
  };
  bool ended = false;
  try {
    ended = RunBounded(
        [tables, timeoutMs, server, serverPort](const std::atomic<bool>& abandoned) {
          RefusePasswords();
          cupsSetServer(server.c_str());
          ippSetPort(serverPort);
          TablesClock clock{&abandoned, SystemPace(nullptr).nowMs() + timeoutMs};
          httpSetTimeout(tables->http, kHttpSliceSeconds, &TablesClock::OnSlice, &clock);
          tables->info = cupsCopyDestInfo(tables->http, tables->dest);
          if (!tables->info) tables->error = cupsLastErrorString();
          if (tables->info && !abandoned) {
            // The tables are built here, once: libcups 2.4 keeps the size asked for later
            // in a buffer that building them overwrites.
            tables->listed = cupsGetDestMediaCount(tables->http, tables->dest, tables->info,
                                                   CUPS_MEDIA_FLAGS_DEFAULT) +
                             cupsGetDestMediaCount(tables->http, tables->dest, tables->info,
                                                   CUPS_MEDIA_FLAGS_READY);
          }
          httpSetTimeout(tables->http, kHttpSliceSeconds, nullptr, nullptr);
        },
        timeoutMs, PaceAsking(keepWaiting_));
  } catch (...) {
    leave();
    throw;
  }
  if (!ended) {
    leave();
    timedOut_ = true;
    problem_ = "the printer does not say what media it has within " + Seconds(timeoutMs);
    return false;
  }
  httpSetTimeout(http_, kHttpSliceSeconds, &CupsLink::OnSlice, this);
  media_ = tables;
  mediaLoadedMs_ = now;
  if (!tables->info) problem_ = "the printer does not say what media it has: " + tables->error;
  return tables->info != nullptr;
}

std::optional<PrinterMedia> CupsLink::MediaOfSize(int width, int length, bool ready) {
  bool loaded = false;
  try {
    loaded = LoadMedia();
  } catch (const GaveUp&) {
    timedOut_ = true;
    problem_ = "the printer does not say what media it has within " + Seconds(connectTimeoutMs_);
  }
  if (!loaded) {
    mediaUnknown_ = true;
    return std::nullopt;
  }
  const MediaTables& t = *media_;
  cups_size_t size{};
  int found =
      cupsGetDestMediaBySize(http_, t.dest, t.info, width, length,
                             ready ? CUPS_MEDIA_FLAGS_READY : CUPS_MEDIA_FLAGS_DEFAULT, &size);
  if (!found && !ready) {
    // libcups reads the sizes from media-col-database or media-supported; a printer
    // may list a size only in media-size-supported (a range, or a size of no name).
    ipp_attribute_t* sizes = cupsFindDestSupported(http_, t.dest, t.info, "media-size");
    for (int i = 0; sizes && i < ippGetCount(sizes); ++i) {
      ipp_t* col = ippGetCollection(sizes, i);
      std::optional<int> x = Takes(col, "x-dimension", width),
                         y = Takes(col, "y-dimension", length);
      if (!x || !y) continue;
      // libcups' margins for a size the printer gives none for.
      PrinterMedia m;
      m.width = *x;
      m.length = *y;
      m.left = m.right = 635;
      m.bottom = m.top = 1270;
      ipp_attribute_t* across = ippFindAttribute(col, "x-dimension", IPP_TAG_ZERO);
      m.custom = ippGetValueTag(across) == IPP_TAG_RANGE;
      return m;
    }
    if (t.listed == 0 && ippGetCount(sizes) == 0) {
      // A printer that lists no media at all is asked for the size as it is.
      PrinterMedia asked;
      asked.width = width;
      asked.length = length;
      asked.listed = false;
      return asked;
    }
  }
  if (!found || std::abs(size.width - width) > kSameSize ||
      std::abs(size.length - length) > kSameSize)
    return std::nullopt;
  PrinterMedia m{size.media, size.width, size.length, size.bottom, size.left,
                 size.right, size.top,   {},          {}};
  // A size libcups found in the printer's custom range has a custom name of its own.
  m.custom = m.name.rfind("custom_", 0) == 0;
  if (!ready) return m;
  // libcups answers a question about the ready media with a size of the printer's custom
  // range too: only a media-col-ready entry of that size is loaded, and it says where
  // and what it is (the one with libcups' margins, when several trays hold the size).
  ipp_attribute_t* inTrays = cupsFindDestReady(http_, t.dest, t.info, "media-col");
  bool isLoaded = false;
  for (int i = 0; inTrays && i < ippGetCount(inTrays); ++i) {
    ipp_t* col = ippGetCollection(inTrays, i);
    ipp_attribute_t* sizeAttr = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* dims = sizeAttr ? ippGetCollection(sizeAttr, 0) : nullptr;
    if (MemberInteger(dims, "x-dimension") != m.width ||
        MemberInteger(dims, "y-dimension") != m.length)
      continue;
    bool sameMargins = MemberInteger(col, "media-bottom-margin") == m.bottom &&
                       MemberInteger(col, "media-left-margin") == m.left &&
                       MemberInteger(col, "media-right-margin") == m.right &&
                       MemberInteger(col, "media-top-margin") == m.top;
    if (isLoaded && !sameMargins) continue;
    isLoaded = true;
    m.source = MemberString(col, "media-source");
    m.type = MemberString(col, "media-type");
    if (sameMargins) break;
  }
  if (!isLoaded) return std::nullopt;
  return m;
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
  CreateAnswer a;
  for (ipp_attribute_t* attr = response ? ippFirstAttribute(response) : nullptr; attr;
       attr = ippNextAttribute(response))
    if (ippGetGroupTag(attr) == IPP_TAG_UNSUPPORTED_GROUP && ippGetName(attr))
      a.refused.push_back(ippGetName(attr));
  ippDelete(response);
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
  if (!http_) return SendOutcome::Unsure;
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
