#include "printers/NetworkPrinter.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "printers/PrinterPorts.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kPclFormat = "application/vnd.hp-pcl";
constexpr const char* kPdfFormat = "application/pdf";
// How long one wait inside libcups lasts before the clock and the keys get their turn.
constexpr double kHttpSliceSeconds = 0.1;
// How long --printers waits for any one printer.
constexpr int kProbeTimeoutMs = 5000;
// How long a printer's faults are not taken as a new problem right after the user has
// answered the box for it.
constexpr int kRetryGraceMs = 10000;
// How long a raw socket printer may take to close its end after the whole job.
constexpr int kSocketDrainMs = 10000;

long long MillisecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// SIGPIPE stays blocked while a printer connection is used, so a printer that goes
// away is an error of the write and not the end of the program.
class NoSigpipe {
 public:
  NoSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~NoSigpipe() {
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending);
    if (sigismember(&old_, SIGPIPE) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t old_;
};

std::string& pdfProblem() {
  static std::string problem;
  return problem;
}

// The PDF of `job` with `pages` pages. One that cannot be made is a device fault of the
// port (the box names only the port); why is kept for the end of the program.
std::string RenderPdf(const PortSetup& setup, const PrinterServices& services, std::string_view job,
                      int pages) {
  try {
    return services.renderPdf(job, pages);
  } catch (const std::exception& e) {
    pdfProblem() = setup.port + ": no PDF could be made: " + e.what();
    throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
  }
}

// Where a port with no device goes instead: the CUPS default destination.
PortSetup CupsDefaultOf(const PortSetup& setup) {
  PortSetup cups = setup;
  cups.destination.kind = DestinationKind::Cups;
  cups.destination.queue.clear();
  return cups;
}

bool IppOk(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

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

// The printer error a printer's state reasons stand for, or 0.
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

// One connection to a CUPS queue or an IPP printer, with its destination and the
// printer's capabilities. Every wait in it gives the clock and the keys their turn and
// gives up once the printer has shown no progress for the printer timeout.
class IppConnection {
 public:
  IppConnection(const Destination& destination, std::function<void(int)> wait,
                SteadyClock::time_point* lastProgress, int timeoutMs)
      : wait_(std::move(wait)), lastProgress_(lastProgress), timeoutMs_(timeoutMs) {
    if (destination.kind == DestinationKind::Cups) {
      std::string name = destination.queue, instance;
      size_t slash = name.find('/');
      if (slash != std::string::npos) {
        instance = name.substr(slash + 1);
        name.resize(slash);
      }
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
    http_ = cupsConnectDest(dest_, flags, std::max(timeoutMs_, 1000), nullptr, resource,
                            sizeof resource, nullptr, nullptr);
    if (!http_ || httpGetFd(http_) < 0) return;
    resource_ = resource;
    httpSetTimeout(http_, kHttpSliceSeconds, &IppConnection::OnSlice, this);
    info_ = cupsCopyDestInfo(http_, dest_);
    Rethrow();
  }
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
  static int OnSlice(http_t*, void* data) {
    auto* self = static_cast<IppConnection*>(data);
    if (self->pending_) return 0;
    try {
      if (self->wait_) self->wait_(0);
    } catch (...) {
      self->pending_ = std::current_exception();
      return 0;
    }
    if (MillisecondsSince(*self->lastProgress_) >= self->timeoutMs_) {
      self->timedOut_ = true;
      return 0;
    }
    return 1;
  }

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
    s.signature = std::to_string(s.state);
    for (const std::string& r : s.reasons) s.signature += "," + r;
  }
  ippDelete(response);
  return s;
}

struct JobStatus {
  enum { NoAnswer, NotFound, Found } kind = NoAnswer;
  int state = 0;
  std::vector<std::string> reasons;
  std::string signature;
};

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

// A job for a CUPS queue or an IPP printer. Close sends it once and follows it; a
// Close after a printer error goes on following the same job while the printer still
// has it, and sends it again only when the printer has lost, aborted or cancelled it.
class IppJobOutput : public OutputChannel {
 public:
  IppJobOutput(PortSetup setup, PrinterServices services)
      : setup_(std::move(setup)), services_(std::move(services)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    if (done_) return;
    NoSigpipe guard;
    lastProgress_ = SteadyClock::now();
    // After the user has put the printer right, a printer (or a CUPS queue relaying it)
    // may take a few seconds to say so.
    graceUntil_ = tried_ ? lastProgress_ + std::chrono::milliseconds(kRetryGraceMs) : lastProgress_;
    tried_ = true;
    IppConnection c(setup_.destination, services_.wait, &lastProgress_, PrinterTimeoutMs());
    if (!c.Found() || !c.Connected()) Fail(c, code::kDeviceFault);
    for (;;) {
      if (jobId_ == 0) Send(c);
      if (Follow(c)) {
        done_ = true;
        return;
      }
    }
  }

 private:
  [[noreturn]] void Fail(const IppConnection& c, int code) const {
    throw ProgramError(c.TimedOut() ? code::kDeviceTimeout : code, DeviceNameOf(setup_.port));
  }

  // Waits between two looks at the printer, keeping the printer timeout.
  void Pause(IppConnection& c) {
    if (MillisecondsSince(lastProgress_) >= PrinterTimeoutMs())
      throw ProgramError(code::kDeviceTimeout, DeviceNameOf(setup_.port));
    if (services_.wait) {
      services_.wait(kFollowIntervalMs);
    } else {
      timespec slice{0, kFollowIntervalMs * 1'000'000L};
      nanosleep(&slice, nullptr);
    }
    c.Rethrow();
  }

  void Send(IppConnection& c) {
    bool pdf =
        setup_.format == PrintFormat::Pdf || (setup_.format == PrintFormat::Auto && !c.TakesPcl());
    std::string document = job_;
    JobMedia media;
    if (pdf) {
      media = services_.mediaOf(job_);
      document = RenderPdf(setup_, services_, job_, 1);
    }
    PrinterStatus before = QueryPrinter(c);
    if (!before.answered) Fail(c, code::kDeviceFault);
    if (int code = CodeOfReasons(before.reasons)) {
      // A printer without paper takes a job and holds it; anything else would not print it.
      if (code != code::kOutOfPaper && !InGrace())
        throw ProgramError(code, DeviceNameOf(setup_.port));
    }
    lastUpTime_ = before.upTime;

    bool withMedia = pdf;
    bool withCopies = pdf && media.copies > 1;
    int jobId = 0;
    for (;;) {
      cups_option_t* options = nullptr;
      int count = 0;
      if (pdf) {
        if (withMedia && !media.pwgMediaName.empty())
          count = cupsAddOption("media", media.pwgMediaName.c_str(), count, &options);
        if (withCopies)
          count = cupsAddOption("copies", std::to_string(media.copies).c_str(), count, &options);
      }
      ipp_status_t status =
          cupsCreateDestJob(c.Http(), c.Dest(), c.Info(), &jobId, "envelope", count, options);
      cupsFreeOptions(count, options);
      c.Rethrow();
      if (IppOk(status) && jobId > 0) break;
      if (status == IPP_STATUS_ERROR_BUSY) {
        // The printer prints another job; it takes ours once that one is done.
        Pause(c);
        continue;
      }
      if (status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES && withMedia) {
        // The page of the PDF is the envelope's own size; a printer that does not list
        // the envelope's media name still gets it.
        withMedia = false;
        continue;
      }
      if (status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES && withCopies) {
        // A printer that makes no copies itself gets one page per copy.
        withCopies = false;
        document = RenderPdf(setup_, services_, job_, media.copies);
        continue;
      }
      Fail(c, code::kDeviceFault);
    }
    jobId_ = jobId;
    sentAt_ = SteadyClock::now();
    lastProgress_ = SteadyClock::now();
    http_status_t started = cupsStartDestDocument(c.Http(), c.Dest(), c.Info(), jobId_, "envelope",
                                                  pdf ? kPdfFormat : kPclFormat, 0, nullptr, 1);
    c.Rethrow();
    bool sent = started == HTTP_STATUS_CONTINUE;
    for (size_t at = 0; sent && at < document.size(); at += 65536) {
      size_t n = std::min<size_t>(65536, document.size() - at);
      sent = cupsWriteRequestData(c.Http(), document.data() + at, n) == HTTP_STATUS_CONTINUE;
      c.Rethrow();
    }
    ipp_status_t finished =
        sent ? cupsFinishDestDocument(c.Http(), c.Dest(), c.Info()) : IPP_STATUS_ERROR_INTERNAL;
    c.Rethrow();
    if (!sent || !IppOk(finished)) {
      // The job may still have reached the printer whole; the next Close asks it.
      documentUnsure_ = true;
      Fail(c, code::kDeviceFault);
    }
    documentUnsure_ = false;
    lastProgress_ = SteadyClock::now();
  }

  // Follows the job: true once it is completed, false when it is to be sent again.
  bool Follow(IppConnection& c) {
    std::string lastSignature;
    for (;;) {
      PrinterStatus printer = QueryPrinter(c);
      if (!printer.answered) Fail(c, code::kDeviceFault);
      // A printer that has started again since it took the job has lost it, and a job
      // of the same number there is another one.
      bool knowsUpTime = printer.upTime >= 0 && lastUpTime_ >= 0;
      bool restarted = knowsUpTime && (printer.upTime < lastUpTime_ ||
                                       printer.upTime + 2 < MillisecondsSince(sentAt_) / 1000);
      if (printer.upTime >= 0) lastUpTime_ = printer.upTime;
      if (restarted) return Lost();
      JobStatus job = QueryJob(c, jobId_);
      if (job.kind == JobStatus::NoAnswer) Fail(c, code::kDeviceFault);
      if (job.kind == JobStatus::NotFound) {
        // A printer that has not started again forgets only jobs it has finished.
        if (knowsUpTime) return true;
        return Lost();
      }
      switch (job.state) {
        case IPP_JSTATE_COMPLETED:
          return true;
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
          jobId_ = 0;
          throw ProgramError(code::kDeviceFault, DeviceNameOf(setup_.port));
        default:
          break;
      }
      if (documentUnsure_ &&
          std::find(job.reasons.begin(), job.reasons.end(), "job-incoming") != job.reasons.end()) {
        // The document never arrived: this job would wait for it for ever.
        ipp_t* cancel = ippNewRequest(IPP_OP_CANCEL_JOB);
        ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
        ippDelete(c.Do(cancel));
        return Lost();
      }
      documentUnsure_ = false;
      if (int code = CodeOfReasons(printer.reasons); code && !InGrace())
        throw ProgramError(code, DeviceNameOf(setup_.port));
      if (printer.state == IPP_PSTATE_STOPPED && !InGrace())
        throw ProgramError(code::kDeviceFault, DeviceNameOf(setup_.port));
      std::string signature = printer.signature + "|" + job.signature;
      if (signature != lastSignature) {
        lastSignature = signature;
        lastProgress_ = SteadyClock::now();
      }
      Pause(c);
    }
  }

  bool InGrace() const { return SteadyClock::now() < graceUntil_; }

  bool Lost() {
    jobId_ = 0;
    documentUnsure_ = false;
    return false;
  }

  PortSetup setup_;
  PrinterServices services_;
  std::string job_;
  int jobId_ = 0;
  bool done_ = false;
  bool documentUnsure_ = false;
  bool tried_ = false;
  SteadyClock::time_point graceUntil_{};
  int lastUpTime_ = -1;  // printer-up-time when last seen
  SteadyClock::time_point sentAt_{};
  SteadyClock::time_point lastProgress_{};
};

// A raw TCP connection with its own deadline handling.
class Socket {
 public:
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // 0 when connected, else the printer error.
  int Connect(const std::string& host, int port, const std::function<bool()>& keepWaiting) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
      return code::kDeviceFault;
    int result = code::kDeviceFault;
    for (addrinfo* a = found; a; a = a->ai_next) {
      int fd =
          ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
      if (r != 0 && errno == EINPROGRESS) {
        for (;;) {
          pollfd p{fd, POLLOUT, 0};
          int n = ::poll(&p, 1, kFollowIntervalMs);
          if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
            break;
          }
          if (n < 0 && errno != EINTR) break;
          if (!keepWaiting()) {
            result = code::kDeviceTimeout;
            break;
          }
        }
      }
      if (r == 0) {
        fd_ = fd;
        freeaddrinfo(found);
        return 0;
      }
      ::close(fd);
    }
    freeaddrinfo(found);
    return result;
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A job for a printer on a raw socket: Close connects, sends every byte and waits
// for the printer to close its end. A failure before the last byte sends it all again.
class SocketJobOutput : public OutputChannel {
 public:
  SocketJobOutput(PortSetup setup, PrinterServices services)
      : setup_(std::move(setup)), services_(std::move(services)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    if (done_) return;
    const std::string device = DeviceNameOf(setup_.port);
    auto lastProgress = SteadyClock::now();
    auto keepWaiting = [&] {
      if (services_.wait) services_.wait(0);
      return MillisecondsSince(lastProgress) < PrinterTimeoutMs();
    };
    Socket s;
    if (int code = s.Connect(setup_.destination.host, setup_.destination.port, keepWaiting))
      throw ProgramError(code, device);
    std::string_view rest = job_;
    while (!rest.empty()) {
      ssize_t n = ::send(s.fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        lastProgress = SteadyClock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        throw ProgramError(code::kDeviceFault, device);
      pollfd p{s.fd(), POLLOUT, 0};
      if (::poll(&p, 1, kFollowIntervalMs) == 0 && !keepWaiting())
        throw ProgramError(code::kDeviceTimeout, device);
    }
    // Every byte is with the printer now: whatever follows, it is not sent again.
    done_ = true;
    ::shutdown(s.fd(), SHUT_WR);
    auto drainStart = SteadyClock::now();
    char buffer[512];
    while (MillisecondsSince(drainStart) < kSocketDrainMs) {
      pollfd p{s.fd(), POLLIN, 0};
      int n = ::poll(&p, 1, kFollowIntervalMs);
      if (n > 0) {
        ssize_t got = ::recv(s.fd(), buffer, sizeof buffer, 0);
        if (got <= 0 && !(got < 0 && (errno == EINTR || errno == EAGAIN))) break;
      } else if (n < 0 && errno != EINTR) {
        break;
      }
      if (services_.wait) services_.wait(0);
    }
  }

 private:
  PortSetup setup_;
  PrinterServices services_;
  std::string job_;
  bool done_ = false;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Where the links at `path` end: the file the printers report says can be written.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
    if (n < 0) return path;
    std::string link(target.data(), static_cast<size_t>(n));
    path = link.size() && link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return path;
}

// The envelope as a PDF file, one page per copy. The file is written beside the
// target and renamed over it, so it holds a whole PDF or what it held before.
class PdfFileOutput : public OutputChannel {
 public:
  PdfFileOutput(PortSetup setup, PrinterServices services)
      : setup_(std::move(setup)), services_(std::move(services)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    std::string pdf =
        RenderPdf(setup_, services_, job_, std::max(1, services_.mediaOf(job_).copies));
    // Written as the print file is: no link another user planted in a shared
    // directory is followed, a FIFO without a reader is no wait, and a regular file
    // holds the whole PDF or what it held before.
    try {
      std::unique_ptr<OutputChannel> out =
          OpenOutputPath(setup_.destination.path, OutputMode::Truncate);
      out->Write(pdf);
      out->Close();
    } catch (const ProgramError& e) {
      pdfProblem() = setup_.port + ": the PDF could not be written to " + setup_.destination.path +
                     ": " + StandardMessage(e.code());
      throw ProgramError(code::kDeviceFault, DeviceNameOf(setup_.port));
    }
  }

 private:
  PortSetup setup_;
  PrinterServices services_;
  std::string job_;
};

// The user's default CUPS destination, when a CUPS server answers with one.
bool CupsDefaultExists() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  cupsFreeDests(1, dest);
  return true;
}

}  // namespace

const std::string& LastPdfProblem() {
  return pdfProblem();
}

PrinterSetup LoadPrinterSetup() {
  Environment env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  std::string path = ConfigPath(env);
  std::optional<std::string> text;
  std::string problem;
  if (!path.empty()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) problem = std::strerror(errno);
    if (fd >= 0) {
      constexpr size_t kLimit = 1 << 20;
      std::string bytes;
      char buffer[4096];
      for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          problem = std::strerror(errno);
          break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kLimit) {
          problem = "longer than 1 MiB";
          break;
        }
      }
      ::close(fd);
      if (problem.empty()) text = std::move(bytes);
    }
  }
  PrinterSetup setup = ReadPrinterSetup(env, text, path);
  if (!problem.empty())
    setup.errors.insert(setup.errors.begin(), {path, "cannot be read: " + problem});
  return setup;
}

std::unique_ptr<OutputChannel> OpenPort(const PortSetup& setup, const PrinterServices& services) {
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices: {
      if (auto out = OpenPrinterDevice(setup.port, d.devicePaths)) return out;
      if (d.cupsFallback) {
        NoSigpipe guard;
        if (CupsDefaultExists())
          return std::make_unique<IppJobOutput>(CupsDefaultOf(setup), services);
      }
      throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
    }
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return std::make_unique<IppJobOutput>(setup, services);
    case DestinationKind::Socket:
      return std::make_unique<SocketJobOutput>(setup, services);
    case DestinationKind::PdfFile:
      return std::make_unique<PdfFileOutput>(setup, services);
  }
  throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
}

namespace {

struct Probe {
  bool answers = false;
  std::string state;
  std::string format;
};

std::string StateText(const PrinterStatus& s) {
  std::string text = s.state == IPP_PSTATE_IDLE         ? "idle"
                     : s.state == IPP_PSTATE_PROCESSING ? "printing"
                     : s.state == IPP_PSTATE_STOPPED    ? "stopped"
                                                        : "state unknown";
  std::string reasons;
  for (const std::string& r : s.reasons)
    if (r != "none") reasons += (reasons.empty() ? "" : ", ") + r;
  if (!reasons.empty()) text += " (" + reasons + ")";
  return text;
}

Probe ProbeIpp(const PortSetup& setup) {
  Probe p;
  auto start = SteadyClock::now();
  IppConnection c(setup.destination, nullptr, &start, kProbeTimeoutMs);
  if (!c.Found()) {
    if (setup.destination.kind != DestinationKind::Cups)
      p.state = "cannot be reached";
    else if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      p.state = "no CUPS server answers";
    else
      p.state =
          setup.destination.queue.empty() ? "no CUPS default destination" : "no such CUPS queue";
    return p;
  }
  if (!c.Connected()) {
    p.state = c.TimedOut() ? "does not answer in time" : "cannot be reached";
    return p;
  }
  PrinterStatus s = QueryPrinter(c);
  if (!s.answered) {
    p.state = c.TimedOut() ? "does not answer in time" : "does not answer";
    return p;
  }
  p.answers = true;
  p.state = StateText(s);
  bool pcl = c.TakesPcl();
  if (setup.format == PrintFormat::Pcl)
    p.format = "PCL (as set)";
  else if (setup.format == PrintFormat::Pdf)
    p.format = "PDF (as set)";
  else
    p.format = pcl ? "PCL (the printer takes PCL)" : "PDF (the printer takes no PCL)";
  return p;
}

Probe ProbePort(const PortSetup& setup) {
  Probe p;
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices:
      for (const std::string& path : d.devicePaths) {
        if (OpenPrinterDevice(setup.port, {path})) {
          p.answers = true;
          p.state = "device " + path + " is there";
          p.format = "PCL";
          return p;
        }
      }
      if (d.cupsFallback) {
        Probe c = ProbeIpp(CupsDefaultOf(setup));
        if (c.answers)
          c.state = "no device; the CUPS default destination is " + c.state;
        else
          c.state = "no device, and " + c.state;
        return c;
      }
      p.state = "no device there";
      return p;
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return ProbeIpp(setup);
    case DestinationKind::Socket: {
      auto start = SteadyClock::now();
      Socket s;
      int code =
          s.Connect(d.host, d.port, [&] { return MillisecondsSince(start) < kProbeTimeoutMs; });
      p.answers = code == 0;
      p.state = code == 0                      ? "takes connections"
                : code == code::kDeviceTimeout ? "does not answer in time"
                                               : "cannot be reached";
      p.format = "PCL";
      return p;
    }
    case DestinationKind::PdfFile: {
      std::string dir = DirectoryOf(FollowLinks(d.path));
      p.answers = ::access(dir.c_str(), W_OK) == 0;
      p.state = p.answers ? "the file " + d.path + " can be written"
                          : "the directory " + dir + " cannot be written";
      p.format = "PDF";
      return p;
    }
  }
  return p;
}

}  // namespace

bool ReportPrinters(const PrinterSetup& setup, std::FILE* out) {
  NoSigpipe guard;
  bool all = true;
  for (const PortSetup* port : {&setup.lpt1, &setup.lpt2}) {
    Probe p = ProbePort(*port);
    all = all && p.answers;
    std::fprintf(out, "%s  %s  (%s)\n", port->port.c_str(),
                 Printable(port->destination.text).c_str(), Printable(port->origin).c_str());
    std::fprintf(out, "      %s: %s\n", p.answers ? "answers" : "does not answer",
                 Printable(p.state).c_str());
    if (!p.format.empty()) std::fprintf(out, "      format: %s\n", p.format.c_str());
  }
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string server = cupsServer();
  if (!server.empty() && server[0] != '/') server += ":" + std::to_string(ippPort());
  std::fprintf(out, "CUPS destinations on %s:", Printable(server).c_str());
  if (count == 0)
    std::fprintf(out, " none\n");
  else
    std::fprintf(out, "\n");
  for (int i = 0; i < count; ++i) {
    std::string name = dests[i].name ? dests[i].name : "";
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    std::fprintf(out, "  %s%s\n", Printable(name).c_str(),
                 dests[i].is_default ? "  (default)" : "");
  }
  cupsFreeDests(count, dests);
  return all;
}

}  // namespace quamo::printers
