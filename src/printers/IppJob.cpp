#include "printers/IppJob.h"

#include <time.h>

#include <algorithm>

#include "printers/IppConnection.h"
#include "printers/PrinterPorts.h"
#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// How long a printer's faults are not taken as a new problem right after the user has
// answered the box for it.
constexpr int kRetryGraceMs = 10000;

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
}  // namespace

std::unique_ptr<OutputChannel> MakeIppJob(PortSetup setup, PrinterServices services) {
  return std::make_unique<IppJobOutput>(std::move(setup), std::move(services));
}

}  // namespace quamo::printers
