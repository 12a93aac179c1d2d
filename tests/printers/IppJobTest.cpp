// Following a job on a CUPS queue or an IPP printer, over a fake link that replays a
// printer's answers and a clock that only the job's waits move. Each row is one print:
// the job is closed as the printer box's handler closes it again after every error,
// and the row names the errors the handler saw and the documents the printer got.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "printers/IppJob.h"
#include "runtime/Errors.h"

namespace quamo::printers {
namespace {

using runtime::ProgramError;
namespace code = runtime::code;

// What the printer answers during one Close, in order; the last answer of each list
// is given again whenever it is asked once more.
//   printer: "idle", "printing", "stopped" and reasons ("media-empty"), "up=N" (an up
//            time that stays N seconds), "up~N" (N seconds plus the clock's), "silent"
//            (an error answer), "hang" (no answer until the timeout)
//   job:     "pending", "held", "processing", "completed", "canceled", "aborted",
//            "gone" (not found), "silent", with reasons ("job-incoming") and "k=N"
//            (progress)
//   create:  "ok", "busy", "refused" (attributes), "fail"
//   send:    "sent", "unsure" (the reply to the document lost), "hang" (no reply until
//            the timeout)
//   cancel:  "ok", "refused"
//   connect: "ok", "gone" (no such destination), "unreachable"
struct Act {
  std::vector<std::string> printer = {"idle up~100"};
  std::vector<std::string> job = {"processing", "completed"};
  std::vector<std::string> create = {"ok"};
  std::vector<std::string> send = {"sent"};
  std::vector<std::string> cancel = {"ok"};
  std::string connect = "ok";
  std::string problem = {};           // what the link says went wrong last
  PrinterAttributes attributes = {};  // what Get-Printer-Attributes answers
};

std::vector<std::string> Repeat(const std::string& answer, int times) {
  return std::vector<std::string>(static_cast<size_t>(times), answer);
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> Alternating(const std::string& a, const std::string& b, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) {
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}
// A job that moves on at every look, for `looks` looks.
std::vector<std::string> Progressing(int looks) {
  std::vector<std::string> out;
  for (int i = 1; i <= looks; ++i) out.push_back("processing k=" + std::to_string(i));
  return out;
}

struct Document {
  int jobId;
  std::string format, bytes;
  std::vector<JobOption> options;
};

// The printer behind every link the job makes; its acts follow one another, one per
// Close (the last one for any Close after it).
class FakePrinter {
 public:
  FakePrinter(std::vector<Act> acts, bool takesPcl, long long& now)
      : takesPcl_(takesPcl), now_(now), acts_(std::move(acts)) {}

  void StartClose() {
    if (closes_ > 0 && act_ + 1 < acts_.size()) ++act_;
    ++closes_;
    std::fill(std::begin(at_), std::end(at_), 0);
  }

  const std::string& Next(int list) {
    const Act& a = acts_[act_];
    const std::vector<std::string>* answers[] = {&a.printer, &a.job, &a.create, &a.send, &a.cancel};
    const std::vector<std::string>& l = *answers[list];
    size_t i = std::min(at_[list]++, l.size() - 1);
    return l[i];
  }
  const Act& act() const { return acts_[act_]; }

  bool takesPcl_;
  long long& now_;
  std::vector<Document> documents;
  std::vector<int> cancels;
  std::vector<std::vector<JobOption>> creates;
  int nextJobId = 1;

 private:
  std::vector<Act> acts_;
  size_t act_ = 0;
  int closes_ = 0;
  size_t at_[5] = {};
};

enum { kPrinterList, kJobList, kCreateList, kSendList, kCancelList };

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class FakeLink : public PrinterLink {
 public:
  FakeLink(FakePrinter& p, std::function<bool()> keepWaiting)
      : p_(p), keepWaiting_(std::move(keepWaiting)) {}

  Reach Connect() override {
    const std::string& c = p_.act().connect;
    return c == "ok" ? Reach::Connected : c == "gone" ? Reach::NotFound : Reach::Unreachable;
  }
  bool TimedOut() const override { return timedOut_; }
  bool Supports(const std::string& attribute, const std::string& value) override {
    return attribute == "document-format" && value == kPclFormat && p_.takesPcl_;
  }
  PrinterStatus QueryPrinter() override {
    std::vector<std::string> w = Words(p_.Next(kPrinterList));
    PrinterStatus s;
    if (w[0] == "hang") {
      Hang();
      return s;
    }
    if (w[0] == "silent") return s;
    s.answered = true;
    s.state = w[0] == "idle"       ? ipp_state::kPrinterIdle
              : w[0] == "printing" ? ipp_state::kPrinterProcessing
                                   : ipp_state::kPrinterStopped;
    s.signature = w[0];
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i].rfind("up=", 0) == 0) {
        s.upTime = std::stoi(w[i].substr(3));
      } else if (w[i].rfind("up~", 0) == 0) {
        s.upTime = std::stoi(w[i].substr(3)) + static_cast<int>(p_.now_ / 1000);
      } else {
        s.reasons.push_back(w[i]);
        s.signature += "," + w[i];
      }
    }
    return s;
  }
  PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>&) override {
    return p_.act().attributes;
  }
  JobStatus QueryJob(int jobId) override {
    EXPECT_EQ(jobId, p_.nextJobId - 1) << "a look at another job than the last one created";
    std::vector<std::string> w = Words(p_.Next(kJobList));
    JobStatus s;
    if (w[0] == "silent") return s;
    if (w[0] == "gone") {
      s.kind = JobStatus::NotFound;
      return s;
    }
    s.kind = JobStatus::Found;
    static const std::map<std::string, int> kStates = {
        {"pending", ipp_state::kJobPending},       {"held", ipp_state::kJobHeld},
        {"processing", ipp_state::kJobProcessing}, {"canceled", ipp_state::kJobCanceled},
        {"aborted", ipp_state::kJobAborted},       {"completed", ipp_state::kJobCompleted}};
    s.state = kStates.at(w[0]);
    s.signature = w[0];
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i].rfind("k=", 0) != 0) s.reasons.push_back(w[i]);
      s.signature += "," + w[i];
    }
    return s;
  }
  CreateAnswer CreateJob(const std::vector<JobOption>& options) override {
    p_.creates.push_back(options);
    const std::string& c = p_.Next(kCreateList);
    CreateAnswer a;
    if (c == "ok") {
      a.outcome = CreateOutcome::Created;
      a.jobId = p_.nextJobId++;
    } else if (c == "busy") {
      a.outcome = CreateOutcome::Busy;
    } else if (c == "refused") {
      a.outcome = CreateOutcome::AttributesRefused;
    }
    return a;
  }
  SendOutcome SendDocument(int jobId, const std::string& format,
                           std::string_view document) override {
    p_.documents.push_back({jobId, format, std::string(document), p_.creates.back()});
    // A job that sends without end would hold the test for ever.
    if (p_.documents.size() > 20) throw std::runtime_error("more than 20 documents sent");
    const std::string& answer = p_.Next(kSendList);
    if (answer == "hang") Hang();
    return answer == "sent" ? SendOutcome::Sent : SendOutcome::Unsure;
  }
  bool CancelJob(int jobId) override {
    p_.cancels.push_back(jobId);
    return p_.Next(kCancelList) == "ok";
  }
  std::string Problem() const override { return p_.act().problem; }

 private:
  // A request the printer never answers: libcups asks keepWaiting every slice.
  void Hang() {
    while (keepWaiting_()) p_.now_ += 100;
    timedOut_ = true;
  }

  FakePrinter& p_;
  std::function<bool()> keepWaiting_;
  bool timedOut_ = false;
};

struct Row {
  std::string name;
  std::vector<Act> acts;
  std::vector<int> errors;  // what the handler saw, in order
  size_t documents = 1;     // Send-Document requests
  std::vector<int> cancels = {};
  bool printed = true;  // false: the fifth error ended the run first
  PrintFormat format = PrintFormat::Pcl;
  bool takesPcl = true;
  int copies = 1;
  // Checked when given: the options of each Create-Job, and the last document.
  std::vector<std::vector<JobOption>> creates = {};
  std::string lastDocument = {};
  bool envelope = false;  // the job's media has its size: a #10 envelope
};

// The printer timeout of the table (the real one is 30 s; only the count of looks
// differs).
constexpr int kTimeoutMs = kDefaultPrinterTimeoutMs;
// How long the user takes to answer the box.
constexpr int kUserMs = 2000;

struct Outcome {
  std::vector<int> errors;
  std::vector<std::string> reasons;  // the words of each error, for the end of the run
  bool printed = false;
  std::string failure;  // a job that ran away
};

Outcome Print(const Row& row, FakePrinter& printer, long long& now) {
  PortSetup setup;
  setup.port = "LPT1";
  setup.destination.kind = DestinationKind::Ipp;
  setup.destination.uri = "ipp://127.0.0.1:631/ipp/print";
  setup.format = row.format;
  setup.timeoutMs = kTimeoutMs;
  PrinterServices services;
  services.now = [&now] { return now; };
  services.wait = [&now](int ms) { now += ms; };
  services.renderPdf = [](std::string_view job, int pages) {
    return "PDF of " + std::string(job) + " x" + std::to_string(pages);
  };
  services.mediaOf = [&row](std::string_view) {
    if (!row.envelope) return JobMedia{"iso_dl_110x220mm", row.copies};
    JobMedia m{"na_number-10_4.125x9.5in", row.copies};
    m.xHmm = 10478;
    m.yHmm = 24130;
    m.name = "Commercial #10";
    m.description = "Commercial #10 envelope (4.125 x 9.5 in)";
    return m;
  };
  auto out = MakeIppJob(setup, services,
                        [&printer](const Destination&, std::function<bool()> keepWaiting, int) {
                          printer.StartClose();
                          return std::make_unique<FakeLink>(printer, std::move(keepWaiting));
                        });
  out->Write("PCL ");
  out->Write("job");
  Outcome o;
  // The fifth error ends the run with the stop box.
  while (o.errors.size() < 5) {
    try {
      out->Close();
      o.printed = true;
      break;
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.device(), "LPT1    ");
      o.errors.push_back(e.code());
      o.reasons.push_back(e.detail());
      now += kUserMs;
    } catch (const std::runtime_error& e) {
      o.failure = e.what();
      break;
    }
  }
  return o;
}

TEST(IppJob, EachRuleOfFollowingAJob) {
  const std::vector<Row> rows = {
      {"printed at once", {Act{}}, {}},
      {"a printer that keeps taking longer than the timeout is followed while it moves on",
       {Act{.job = Progressing(400) + std::vector<std::string>{"completed"}}},
       {}},
      {"no progress for the timeout: error 24, then followed on after the box",
       {Act{.job = {"processing"}}, Act{.job = {"completed"}}},
       {code::kDeviceTimeout}},
      {"a printer that hangs on a question: error 24",
       {Act{.printer = {"idle up~100", "hang"}}, Act{}},
       {code::kDeviceTimeout}},
      {"a printer that answers with an error: error 25",
       {Act{.printer = {"idle up~100", "silent"}}, Act{}},
       {code::kDeviceFault}},
      {"no printer there, then there after the box",
       {Act{.connect = "unreachable"}, Act{}},
       {code::kDeviceFault}},
      {"up time gone back: the printer lost the job; the box, then sent again",
       {Act{.printer = {"idle up=100", "idle up=101", "idle up~2"}, .job = {"processing"}},
        Act{.printer = {"idle up~2"}}},
       {code::kDeviceFault},
       2},
      {"up time gone back at every look: one document per answer of the box",
       {Act{.printer = Alternating("idle up=100", "idle up=1", 50)}},
       {code::kDeviceFault, code::kDeviceFault, code::kDeviceFault, code::kDeviceFault,
        code::kDeviceFault},
       5,
       {},
       false},
      {"an up time that does not move on proves no restart",
       {Act{.printer = {"idle up=5"},
            .job = Progressing(100) + std::vector<std::string>{"completed"}}},
       {}},
      {"no up time, the finished job forgotten: printed, not sent again",
       {Act{.printer = {"idle"}, .job = {"processing", "gone"}}},
       {}},
      {"job gone with up time known: printed", {Act{.job = {"processing", "gone"}}}, {}},
      {"the reply to the document lost, the job waiting for it: cancelled, sent once more",
       {Act{.job = {"pending job-incoming", "processing", "completed"},
            .send = {"unsure", "sent"}}},
       {},
       2,
       {1}},
      {"the reply lost but the printer has the document: followed, not sent again",
       {Act{.send = {"unsure"}}},
       {}},
      {"the reply lost twice: the box before a third document",
       {Act{.job = {"pending job-incoming"}, .send = {"unsure"}}, Act{}},
       {code::kDeviceFault},
       3,
       {1, 2}},
      {"the printer silent after the document: error 24; the job still waiting for it is "
       "cancelled and sent once more after the box",
       {Act{.send = {"hang"}}, Act{.job = {"pending job-incoming", "processing", "completed"}}},
       {code::kDeviceTimeout},
       2,
       {1}},
      {"the cancel refused: the box, and no second document beside one that may print",
       {Act{.job = {"pending job-incoming"}, .send = {"unsure"}, .cancel = {"refused"}},
        Act{.job = {"pending job-incoming", "processing", "completed"}}},
       {code::kDeviceFault},
       2,
       {1, 1}},
      {"busy with another job: waited for without the box",
       {Act{.create = {"busy", "busy", "busy", "ok"}}},
       {}},
      {"attributes refused: the copies left out, one page per copy",
       {Act{.create = {"refused", "ok"}}},
       {},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       3,
       {{{"media", "iso_dl_110x220mm"}, {"copies", "3"}}, {{"media", "iso_dl_110x220mm"}}},
       "PDF of PCL job x3"},
      {"the media refused in every form: the box with error 25, never another media",
       {Act{.create = {"refused"}}, Act{.create = {"ok"}}},
       {code::kDeviceFault},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media", "iso_dl_110x220mm"}}, {{"media", "iso_dl_110x220mm"}}},
       "PDF of PCL job x1"},
      {"the envelope ready in the by-pass tray: its media-col, print-scaling none",
       {Act{.attributes = {{"media-col-ready",
                            {"{media-size={x-dimension=21590 y-dimension=27940} "
                             "media-source=main media-type=stationery}",
                             "{media-size={x-dimension=10477 y-dimension=24130} "
                             "media-source=by-pass-tray media-type=envelope}"}},
                           {"print-scaling-supported", {"auto", "fit", "none"}}}}},
       {},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media-col",
          "{media-size={x-dimension=10477 y-dimension=24130} "
          "media-source=by-pass-tray media-type=envelope}"},
         {"print-scaling", "none"}}},
       "PDF of PCL job x1",
       true},
      {"the envelope supported, not ready: its size, the manual feed, type envelope",
       {Act{.attributes = {{"media-col-ready",
                            {"{media-size={x-dimension=21590 y-dimension=27940} "
                             "media-source=main media-type=stationery}"}},
                           {"media-size-supported",
                            {"{x-dimension=21590 y-dimension=27940}",
                             "{x-dimension=10477 y-dimension=24130}"}},
                           {"media-source-supported", {"main", "envelope", "manual"}},
                           {"media-type-supported", {"stationery", "envelope"}}}}},
       {},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media-col",
          "{media-size={x-dimension=10477 y-dimension=24130} media-source=manual "
          "media-type=envelope}"}}},
       "PDF of PCL job x1",
       true},
      {"no such envelope at the printer: the box with error 25, nothing sent",
       {Act{.attributes = {{"media-size-supported",
                            {"{x-dimension=21590 y-dimension=27940}",
                             "{x-dimension=11000 y-dimension=22000}"}}}},
        Act{.attributes = {{"media-size-supported", {"{x-dimension=10477 y-dimension=24130}"}}}}},
       {code::kDeviceFault},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media-col", "{media-size={x-dimension=10477 y-dimension=24130}}"}}},
       "PDF of PCL job x1",
       true},
      {"a printer that takes PCL gets the job as it is",
       {Act{}},
       {},
       1,
       {},
       true,
       PrintFormat::Auto,
       true,
       3,
       {{}},
       "PCL job"},
      {"out of paper: the box; still reported inside the grace window: no second box",
       {Act{.printer = {"idle media-empty up~100"}},
        Act{.printer =
                Repeat("idle media-empty up~100", 30) + std::vector<std::string>{"idle up~100"}}},
       {code::kOutOfPaper}},
      {"out of paper past the grace window: the box again",
       {Act{.printer = {"idle media-empty up~100"}},
        Act{.printer = Repeat("idle media-empty up~100", 150), .job = {"processing"}},
        Act{.printer = {"idle up~100"}}},
       {code::kOutOfPaper, code::kOutOfPaper}},
      {"a jam before the job is sent: the box, nothing sent until it is cleared",
       {Act{.printer = {"idle media-jam up~100"}}, Act{}},
       {code::kDeviceFault}},
      {"a stopped printer: the box",
       {Act{.printer = {"idle up~100", "stopped up~100"}}, Act{}},
       {code::kDeviceFault}},
      {"aborted: the box, then sent again",
       {Act{.job = {"processing", "aborted"}}, Act{}},
       {code::kDeviceFault},
       2},
      {"cancelled at the printer: the box, then sent again",
       {Act{.job = {"processing", "canceled"}}, Act{}},
       {code::kDeviceFault},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    long long now = 0;
    FakePrinter printer(row.acts, row.takesPcl, now);
    Outcome o = Print(row, printer, now);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.errors, row.errors);
    EXPECT_EQ(o.printed, row.printed);
    EXPECT_EQ(printer.documents.size(), row.documents);
    EXPECT_EQ(printer.cancels, row.cancels);
    // Every print, whatever the printer says: at most one document that may print for
    // the print and one for each answer of the box.
    std::set<int> cancelled(printer.cancels.begin(), printer.cancels.end());
    EXPECT_LE(printer.documents.size() - cancelled.size(), 1 + o.errors.size());
    if (!row.creates.empty()) {
      std::vector<std::vector<JobOption>> creates = printer.creates;
      EXPECT_EQ(creates, row.creates);
    }
    if (!row.lastDocument.empty() && !printer.documents.empty()) {
      EXPECT_EQ(printer.documents.back().bytes, row.lastDocument);
    }
    for (const Document& d : printer.documents)
      EXPECT_EQ(d.format, row.lastDocument.rfind("PDF", 0) == 0 ? kPdfFormat : kPclFormat);
  }
}

// Each way a job fails says why in words, for the report at the end of the run.
TEST(IppJob, EachFailureSaysWhy) {
  struct Case {
    std::string name;
    Act act;
    int error;
    std::string reason;
  };
  Act redirect;
  redirect.connect = "unreachable";
  redirect.problem = "redirects to http://192.0.2.9/ipp";
  Act password = redirect;
  password.problem =
      "the printer asks for a password; quamo does not send one (use a CUPS queue that holds "
      "the credentials)";
  Act aborted;
  aborted.job = {"processing", "aborted document-format-error"};
  Act paper;
  paper.printer = {"idle up~100", "idle up~100", "idle media-empty up~100"};
  paper.job = {"processing"};
  Act jam;
  jam.printer = {"idle up~100", "idle up~100", "printing media-jam up~100"};
  jam.job = {"processing"};
  Act stopped;
  stopped.printer = {"idle up~100", "idle up~100", "stopped up~100"};
  stopped.job = {"processing k=1"};
  Act hang;
  hang.printer = {"idle up~100", "idle up~100", "hang"};
  Act stuck;
  stuck.job = {"processing"};
  Act refused;
  refused.create = {"fail"};
  refused.problem = "the printer answers client-error-not-possible";
  const Case cases[] = {
      {"redirect", redirect, code::kDeviceFault, redirect.problem},
      {"password", password, code::kDeviceFault, password.problem},
      {"aborted", aborted, code::kDeviceFault,
       "the printer aborted the job (document-format-error)"},
      {"paper", paper, code::kOutOfPaper, "the printer is out of paper (media-empty)"},
      {"jam", jam, code::kDeviceFault, "the printer reports (media-jam)"},
      {"stopped", stopped, code::kDeviceFault, "the printer is stopped"},
      {"hang", hang, code::kDeviceTimeout, "the printer made no progress for 30 s"},
      {"stuck", stuck, code::kDeviceTimeout, "the printer made no progress with the job for 30 s"},
      {"refused", refused, code::kDeviceFault, refused.problem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long long now = 0;
    Row row{c.name, {c.act}, {}};
    FakePrinter printer(row.acts, true, now);
    Outcome o = Print(row, printer, now);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0], c.error);
    EXPECT_EQ(o.reasons[0], c.reason);
  }
}

}  // namespace
}  // namespace quamo::printers
