#pragma once
// What the job logic asks a CUPS queue or an IPP printer, and what it hears back,
// without libcups: the seam between following a job (printers/IppJob) and the wire
// (printers/CupsLink). Tests put a fake link here that replays a printer's answers.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::printers {

// The IPP numbers of the printer's and a job's states.
namespace ipp_state {
inline constexpr int kPrinterIdle = 3;
inline constexpr int kPrinterProcessing = 4;
inline constexpr int kPrinterStopped = 5;
inline constexpr int kJobPending = 3;
inline constexpr int kJobHeld = 4;
inline constexpr int kJobProcessing = 5;
inline constexpr int kJobStopped = 6;
inline constexpr int kJobCanceled = 7;
inline constexpr int kJobAborted = 8;
inline constexpr int kJobCompleted = 9;
}  // namespace ipp_state

inline constexpr const char* kPclFormat = "application/vnd.hp-pcl";
inline constexpr const char* kPdfFormat = "application/pdf";

struct PrinterStatus {
  bool answered = false;
  int state = 0;                     // printer-state
  std::vector<std::string> reasons;  // printer-state-reasons without -report/-warning/-error
  int upTime = -1;                   // printer-up-time in seconds, -1 when not given
  std::string signature;             // what changes when the printer makes progress
};

struct JobStatus {
  enum { NoAnswer, NotFound, Found } kind = NoAnswer;
  int state = 0;  // job-state
  std::vector<std::string> reasons;
  std::string signature;  // what changes when the job makes progress
};

// One job attribute in the text form of a CUPS option: "media" = "iso_c5_162x229mm",
// "copies" = "2", or a collection such as "media-col" = "{media-size={x-dimension=...}}".
struct JobOption {
  std::string name, value;
  bool operator==(const JobOption&) const = default;
};

enum class CreateOutcome {
  Created,
  Busy,               // the printer prints another job and takes none now
  AttributesRefused,  // client-error-attributes-or-values-not-supported
  Failed,
};

struct CreateAnswer {
  CreateOutcome outcome = CreateOutcome::Failed;
  int jobId = 0;
  // With AttributesRefused: the attributes the printer names as refused ("media-col"),
  // empty when it names none.
  std::vector<std::string> refused = {};
};

// One media of the printer, as libcups matches it to a size: sizes and margins in
// hundredths of a millimetre, the short edge (x) first.
struct PrinterMedia {
  std::string name;  // libcups' name of the size ("na_number-10_4.125x9.5in", "custom_...")
  int width = 0, length = 0;
  int bottom = 0, left = 0, right = 0, top = 0;
  // The tray and kind of a ready media (media-col-ready); empty when not said.
  std::string source, type;
  // False for a printer that lists no media at all: the size is asked for as it is.
  bool listed = true;
  // A size from the printer's custom range rather than one it lists.
  bool custom = false;
};

enum class SendOutcome {
  Sent,    // the printer said it has the whole document
  Unsure,  // no or a failing answer: the printer may or may not have it whole
};

// Each value of each attribute asked for, as IPP writes it in text ("na_number-10_4.125x9.5in",
// "{media-size={x-dimension=10477 y-dimension=24130} ...}"); an attribute the printer
// did not give is missing.
using PrinterAttributes = std::map<std::string, std::vector<std::string>>;

class PrinterLink {
 public:
  virtual ~PrinterLink() = default;

  enum class Reach { Connected, NotFound, Unreachable };
  // Finds the destination and connects to it.
  virtual Reach Connect() = 0;
  // Whether a wait of the last request gave up because the printer made no progress
  // for the timeout.
  virtual bool TimedOut() const = 0;

  // Whether the printer lists `value` for `attribute` ("document-format", PCL).
  virtual bool Supports(const std::string& attribute, const std::string& value) = 0;
  virtual PrinterStatus QueryPrinter() = 0;
  virtual PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>& names) = 0;
  // libcups' own match for the size `width` x `length` (hundredths of a millimetre,
  // short edge first): with `ready`, a media loaded in the printer (media-col-ready,
  // with its source and type); else one of the sizes it supports (media-col-database,
  // media-supported), a custom size where the printer takes a range; for a printer that
  // lists no media at all, the size as asked. Nothing when the printer has no such media.
  virtual std::optional<PrinterMedia> MediaOfSize(int width, int length, bool ready) = 0;
  // True once the printer failed to say what media it has (MediaOfSize then knows
  // nothing, which is no proof the printer has no such media).
  virtual bool MediaUnknown() const { return false; }
  virtual JobStatus QueryJob(int jobId) = 0;
  virtual CreateAnswer CreateJob(const std::vector<JobOption>& options) = 0;
  virtual SendOutcome SendDocument(int jobId, const std::string& format,
                                   std::string_view document) = 0;
  // True when the printer took the cancel.
  virtual bool CancelJob(int jobId) = 0;

  // Why the last step that failed failed, in words ("redirects to ...", "the printer
  // asks for a password; ...", the IPP status of a refused request), or empty.
  virtual std::string Problem() const { return {}; }
};

}  // namespace quamo::printers
