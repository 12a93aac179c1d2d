#include "printers/IppJob.h"

#include <time.h>

#include <algorithm>

#include "printers/MediaChoice.h"
#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

namespace {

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

// "media-jam, door-open", without "none".
std::string Listed(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& r : reasons)
    if (r != "none") text += (text.empty() ? "" : ", ") + r;
  return text;
}

// Why a printer's state reasons stop the job, in words.
std::string WhyOfReasons(int code, const std::vector<std::string>& reasons) {
  return (code == code::kOutOfPaper ? "the printer is out of paper (" : "the printer reports (") +
         Listed(reasons) + ")";
}

std::string Seconds(int ms) {
  return std::to_string((ms + 999) / 1000) + " s";
}

bool Has(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A job for a CUPS queue or an IPP printer. Close sends it once and follows it; a
// Close after a printer error goes on following the same job while the printer still
// has it. It is sent again only on plain proof that the printer did not print it and
// no longer has it: the job aborted or cancelled, or the printer's up time gone back (a
// restart). Each Close, the first and each one after an answer of the box, sends at
// most one document that the printer may print; a job whose document is unsure and
// that still waits for it is cancelled first, so its document can never print.
class IppJobOutput : public OutputChannel {
 public:
  IppJobOutput(PortSetup setup, PrinterServices services, LinkMaker makeLink)
      : setup_(std::move(setup)), services_(std::move(services)), makeLink_(std::move(makeLink)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    if (done_) return;
    NoSigpipe guard;
    lastProgress_ = Now();
    // After the user has put the printer right, a printer (or a CUPS queue relaying it)
    // may take a few seconds to say so.
    graceUntil_ = tried_ ? lastProgress_ + kRetryGraceMs : lastProgress_;
    tried_ = true;
    sendsLeft_ = 1;
    refunded_ = false;
    std::unique_ptr<PrinterLink> link = makeLink_(
        setup_.destination,
        [this] {
          if (services_.wait) services_.wait(0);
          return Now() - lastProgress_ < setup_.timeoutMs;
        },
        setup_.timeoutMs);
    if (link->Connect() != PrinterLink::Reach::Connected) Fail(*link, code::kDeviceFault);
    for (;;) {
      if (jobId_ == 0) Send(*link);
      if (Follow(*link)) {
        done_ = true;
        return;
      }
    }
  }

  void Cancel() override {
    if (jobId_ == 0 || done_) return;
    try {
      NoSigpipe guard;
      const long long start = Now();
      std::unique_ptr<PrinterLink> link = makeLink_(
          setup_.destination,
          [this, start] {
            if (services_.wait) services_.wait(0);
            return Now() - start < setup_.timeoutMs;
          },
          setup_.timeoutMs);
      if (link->Connect() == PrinterLink::Reach::Connected && link->CancelJob(jobId_)) jobId_ = 0;
    } catch (...) {
    }
  }

 private:
  long long Now() const { return NowMs(services_); }

  [[noreturn]] void Fail(const PrinterLink& link, int code) const {
    std::string why = link.Problem();
    if (why.empty())
      why = link.TimedOut() ? "the printer made no progress for " + Seconds(setup_.timeoutMs)
                            : "the printer does not answer";
    throw ProgramError(link.TimedOut() ? code::kDeviceTimeout : code, DeviceNameOf(setup_.port),
                       why);
  }

  [[noreturn]] void Stop(int code, std::string why) const {
    throw ProgramError(code, DeviceNameOf(setup_.port), std::move(why));
  }

  // Waits between two looks at the printer, keeping the printer timeout.
  void Pause() {
    if (Now() - lastProgress_ >= setup_.timeoutMs)
      Stop(code::kDeviceTimeout,
           "the printer made no progress with the job for " + Seconds(setup_.timeoutMs));
    if (services_.wait) {
      services_.wait(kFollowIntervalMs);
    } else {
      timespec slice{0, kFollowIntervalMs * 1'000'000L};
      nanosleep(&slice, nullptr);
    }
  }

  void Send(PrinterLink& link) {
    // The printer has lost a job of this Close already: the user hears of it first.
    if (sendsLeft_ == 0) throw ProgramError(code::kDeviceFault, DeviceNameOf(setup_.port));
    bool pdf = setup_.format == PrintFormat::Pdf || (setup_.format == PrintFormat::Auto &&
                                                     !link.Supports("document-format", kPclFormat));
    std::string document = job_;
    JobMedia media;
    if (pdf) {
      media = services_.mediaOf(job_);
      document = RenderPdf(setup_, services_, job_, 1);
    }
    PrinterStatus before = link.QueryPrinter();
    if (!before.answered) Fail(link, code::kDeviceFault);
    if (int code = CodeOfReasons(before.reasons)) {
      // A printer without paper takes a job and holds it; anything else would not print it.
      if (code != code::kOutOfPaper && !InGrace()) Stop(code, WhyOfReasons(code, before.reasons));
    }
    lastUpTime_ = before.upTime;

    // The PDF is the envelope at its own size: the printer is asked for that envelope
    // and nothing else. A PCL job selects its page and feed itself, as on a LaserJet.
    std::vector<JobOption> forms;
    if (pdf && media.xHmm > 0) {
      forms = MediaForms(ChooseMedia(link, media), media);
      if (forms.empty() && link.MediaUnknown()) Fail(link, code::kDeviceFault);
      if (forms.empty()) Stop(code::kDeviceFault, NoSuchEnvelope(media));
    } else if (pdf && !media.pwgMediaName.empty()) {
      // Only the name is known: the printer is asked for it by name.
      forms.push_back({"media", media.pwgMediaName});
    }
    // Scaled to fit, the envelope would shrink into the printable area and every line move.
    bool withScaling = pdf && link.Supports("print-scaling", "none");
    bool withCopies = pdf && media.copies > 1;
    size_t form = 0;
    CreateAnswer created;
    for (;;) {
      std::vector<JobOption> options;
      if (form < forms.size()) options.push_back(forms[form]);
      if (withScaling) options.push_back({"print-scaling", "none"});
      if (withCopies) options.push_back({"copies", std::to_string(media.copies)});
      created = link.CreateJob(options);
      bool mediaIgnored = form < forms.size() && Has(created.refused, forms[form].name);
      if (created.outcome == CreateOutcome::Created && mediaIgnored) {
        // The printer took the job but not its media: it would print on another. The
        // job has no document yet, so cancelling it prints nothing.
        if (!link.CancelJob(created.jobId)) Fail(link, code::kDeviceFault);
        created.outcome = CreateOutcome::AttributesRefused;
      }
      if (created.outcome == CreateOutcome::Created) break;
      if (created.outcome == CreateOutcome::Busy) {
        // The printer prints another job; it takes ours once that one is done.
        Pause();
        continue;
      }
      if (created.outcome != CreateOutcome::AttributesRefused || !pdf)
        Fail(link, code::kDeviceFault);
      // What the printer names as refused is left out; when it names nothing, the copies
      // go first (a page per copy prints the same), then the scaling, then each form of
      // the media. The envelope itself is never left out.
      const std::vector<std::string>& refused = created.refused;
      bool dropCopies = withCopies && Has(refused, "copies");
      bool dropScaling = withScaling && Has(refused, "print-scaling");
      bool nextForm = form < forms.size() && (Has(refused, "media-col") || Has(refused, "media"));
      if (!dropCopies && !dropScaling && !nextForm) {
        if (withCopies)
          dropCopies = true;
        else if (withScaling)
          dropScaling = true;
        else if (form < forms.size())
          nextForm = true;
        else
          Fail(link, code::kDeviceFault);
      }
      if (dropCopies) {
        // A printer that makes no copies itself gets one page per copy.
        withCopies = false;
        document = RenderPdf(setup_, services_, job_, media.copies);
      }
      if (dropScaling) withScaling = false;
      if (nextForm && ++form == forms.size()) {
        std::string why = link.Problem();
        Stop(code::kDeviceFault, "the printer refuses the " + media.description +
                                     " in every form quamo asks for it" +
                                     (why.empty() ? "" : " (" + why + ")"));
      }
    }
    jobId_ = created.jobId;
    --sendsLeft_;
    lastProgress_ = Now();
    if (link.SendDocument(jobId_, pdf ? kPdfFormat : kPclFormat, document) != SendOutcome::Sent) {
      // The document may still have reached the printer whole: the job's state tells.
      documentUnsure_ = true;
      if (link.TimedOut()) Fail(link, code::kDeviceTimeout);
      return;
    }
    documentUnsure_ = false;
    lastProgress_ = Now();
  }

  // Follows the job: true once it is completed, false when it is to be sent again.
  bool Follow(PrinterLink& link) {
    std::string lastSignature;
    for (;;) {
      PrinterStatus printer = link.QueryPrinter();
      if (!printer.answered) Fail(link, code::kDeviceFault);
      // A printer whose up time went back has started again since it took the job:
      // it has lost it, and a job of the same number there is another one. An up time
      // that only fails to move on proves nothing.
      bool restarted = printer.upTime >= 0 && lastUpTime_ >= 0 && printer.upTime < lastUpTime_;
      if (printer.upTime >= 0) lastUpTime_ = printer.upTime;
      if (restarted) return Lost();
      JobStatus job = link.QueryJob(jobId_);
      if (job.kind == JobStatus::NoAnswer) Fail(link, code::kDeviceFault);
      // A printer that has not started again forgets only jobs it has finished, or
      // says nothing that proves otherwise: sending again could print twice.
      if (job.kind == JobStatus::NotFound) return true;
      switch (job.state) {
        case ipp_state::kJobCompleted:
          return true;
        case ipp_state::kJobCanceled:
        case ipp_state::kJobAborted: {
          jobId_ = 0;
          std::string reasons = Listed(job.reasons);
          Stop(code::kDeviceFault,
               std::string("the printer ") +
                   (job.state == ipp_state::kJobAborted ? "aborted" : "cancelled") + " the job" +
                   (reasons.empty() ? "" : " (" + reasons + ")"));
        }
        default:
          break;
      }
      if (documentUnsure_ && Has(job.reasons, "job-incoming")) {
        // The document never arrived whole: this job would wait for it for ever. Once
        // it is cancelled it prints nothing, so this Close may send one more.
        if (!link.CancelJob(jobId_)) Fail(link, code::kDeviceFault);
        if (!refunded_) {
          refunded_ = true;
          ++sendsLeft_;
        }
        return Lost();
      }
      documentUnsure_ = false;
      if (int code = CodeOfReasons(printer.reasons); code && !InGrace())
        Stop(code, WhyOfReasons(code, printer.reasons));
      if (printer.state == ipp_state::kPrinterStopped && !InGrace()) {
        std::string reasons = Listed(printer.reasons);
        Stop(code::kDeviceFault,
             "the printer is stopped" + (reasons.empty() ? "" : " (" + reasons + ")"));
      }
      std::string signature = printer.signature + "|" + job.signature;
      if (signature != lastSignature) {
        lastSignature = signature;
        lastProgress_ = Now();
      }
      Pause();
    }
  }

  bool InGrace() const { return Now() < graceUntil_; }

  bool Lost() {
    jobId_ = 0;
    documentUnsure_ = false;
    return false;
  }

  PortSetup setup_;
  PrinterServices services_;
  LinkMaker makeLink_;
  std::string job_;
  int jobId_ = 0;
  bool done_ = false;
  bool documentUnsure_ = false;
  bool tried_ = false;
  long long graceUntil_ = 0;
  int lastUpTime_ = -1;    // printer-up-time when last seen
  int sendsLeft_ = 0;      // documents this Close may still send
  bool refunded_ = false;  // whether this Close has sent one more after a cancel
  long long lastProgress_ = 0;
};

}  // namespace

std::unique_ptr<OutputChannel> MakeIppJob(PortSetup setup, PrinterServices services,
                                          LinkMaker makeLink) {
  return std::make_unique<IppJobOutput>(std::move(setup), std::move(services), std::move(makeLink));
}

}  // namespace quamo::printers
