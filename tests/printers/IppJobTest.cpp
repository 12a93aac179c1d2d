// Following a job on a CUPS queue or an IPP printer, over a fake link that replays a
// printer's answers and a clock that only the job's waits move. Each row is one print:
// the job is closed as the printer box's handler closes it again after every error,
// and the row names the errors the handler saw and the documents the printer got.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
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
//   create:  "ok", "busy", "refused" (attributes), "fail", each with the attributes
//            the printer names as refused ("refused media-col"; "ok media-col": taken
//            without them)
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
  std::string problem = {};  // what the link says went wrong last
  // The printer's media during this Close, when it differs from FakePrinter::media;
  // "unknown": the printer does not say.
  std::optional<std::vector<std::string>> media = {};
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
  // The printer's media: "ready WxL SOURCE TYPE" (loaded), "size WxL" (supported),
  // "range W1-W2xL1-L2" (a custom range), sizes in hundredths of a millimetre; and what
  // else it supports, "media-type=envelope", "print-scaling=none".
  std::vector<std::string> media;
  std::set<std::string> supports;
  std::vector<std::pair<int, int>> mediaAsked;  // the sizes asked, ready ones negative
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
    if (attribute == "document-format") return value == kPclFormat && p_.takesPcl_;
    return p_.supports.count(attribute + "=" + value) > 0;
  }
  std::optional<PrinterMedia> MediaOfSize(int width, int length, bool ready) override {
    p_.mediaAsked.push_back({ready ? -width : width, length});
    const std::vector<std::string>& media = p_.act().media ? *p_.act().media : p_.media;
    for (const std::string& entry : media) {
      if (entry == "unknown") {
        mediaUnknown_ = true;
        return std::nullopt;
      }
      std::vector<std::string> w = Words(entry);
      int w1 = 0, w2 = 0, l1 = 0, l2 = 0;
      if (w[0] == "range") {
        std::sscanf(w[1].c_str(), "%d-%dx%d-%d", &w1, &w2, &l1, &l2);
        if (ready || width < w1 || width > w2 || length < l1 || length > l2) continue;
        return PrinterMedia{"custom", width, length, 1270, 635, 635, 1270, {}, {}};
      }
      std::sscanf(w[1].c_str(), "%dx%d", &w1, &l1);
      if (w1 != width || l1 != length || (ready && w[0] != "ready")) continue;
      PrinterMedia m{w[1], w1, l1, 423, 318, 318, 423, {}, {}};
      if (ready) {
        m.source = w[2];
        m.type = w.size() > 3 ? w[3] : "";
      }
      return m;
    }
    return std::nullopt;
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
  PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>&) override { return {}; }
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
    std::vector<std::string> w = Words(p_.Next(kCreateList));
    const std::string& c = w[0];
    CreateAnswer a;
    a.refused.assign(w.begin() + 1, w.end());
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
  bool MediaUnknown() const override { return mediaUnknown_; }

 private:
  // A request the printer never answers: libcups asks keepWaiting every slice.
  void Hang() {
    while (keepWaiting_()) p_.now_ += 100;
    timedOut_ = true;
  }

  FakePrinter& p_;
  std::function<bool()> keepWaiting_;
  bool timedOut_ = false;
  bool mediaUnknown_ = false;
};

// The envelope of a job, as the program's catalogue names it.
JobMedia Envelope(std::string pwg, int x, int y, std::string name, std::string description,
                  std::string type = "envelope") {
  JobMedia m;
  m.pwgMediaName = std::move(pwg);
  m.xHmm = x;
  m.yHmm = y;
  m.name = std::move(name);
  m.description = std::move(description);
  m.mediaType = std::move(type);
  return m;
}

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
  // The envelope of the job, and the printer's media and other support (FakePrinter).
  JobMedia envelope =
      Envelope("iso_dl_110x220mm", 11000, 22000, "DL", "DL envelope (110 x 220 mm)");
  std::vector<std::string> media = {"size 11000x22000"};
  std::set<std::string> supports = {};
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
    JobMedia media = row.envelope;
    media.copies = row.copies;
    return media;
  };
  printer.media = row.media;
  printer.supports = row.supports;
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

// The media-col of a DL the printer supports, with no source or type.
const std::string kDlCol =
    "{media-size={x-dimension=11000 y-dimension=22000} media-bottom-margin=423 "
    "media-left-margin=318 media-right-margin=318 media-top-margin=423}";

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
      {"attributes refused without a name: the copies left out, never the media",
       {Act{.create = {"refused", "ok"}}},
       {},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       3,
       {{{"media-col", kDlCol}, {"copies", "3"}}, {{"media-col", kDlCol}}},
       "PDF of PCL job x3"},
      {"no such envelope: the box; once the printer has it loaded, printed after the box",
       {Act{.media = std::vector<std::string>{"size 16200x22900"}},
        Act{.media = std::vector<std::string>{"ready 11000x22000 by-pass-tray envelope"}}},
       {code::kDeviceFault},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media-col",
          "{media-size={x-dimension=11000 y-dimension=22000} media-bottom-margin=423 "
          "media-left-margin=318 media-right-margin=318 media-top-margin=423 "
          "media-source=\"by-pass-tray\" media-type=\"envelope\"}"}}},
       "PDF of PCL job x1"},
      {"the printer does not say what media it has: the box, no proof of no envelope",
       {Act{.problem = "the printer does not say what media it has within 30 s",
            .media = std::vector<std::string>{"unknown"}},
        Act{}},
       {code::kDeviceFault},
       1,
       {},
       true,
       PrintFormat::Auto,
       false,
       1,
       {{{"media-col", kDlCol}}},
       "PDF of PCL job x1"},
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

// The media-col the job sends: the size and margins the printer gave (the fake's are
// 423/318 for its sizes, 1270/635 in a custom range), the source and type asked for.
std::string Col(int width, int length, const std::string& source = "", const std::string& type = "",
                bool custom = false) {
  std::string col = "{media-size={x-dimension=" + std::to_string(width) +
                    " y-dimension=" + std::to_string(length) + "} " +
                    (custom ? "media-bottom-margin=1270 media-left-margin=635 "
                              "media-right-margin=635 media-top-margin=1270"
                            : "media-bottom-margin=423 media-left-margin=318 "
                              "media-right-margin=318 media-top-margin=423");
  if (!source.empty()) col += " media-source=\"" + source + "\"";
  if (!type.empty()) col += " media-type=\"" + type + "\"";
  return col + "}";
}

const JobMedia kTen = Envelope("na_number-10_4.125x9.5in", 10477, 24130, "Commercial #10",
                               "Commercial #10 envelope (4.125 x 9.5 in)");
const JobMedia kBill = Envelope("custom_pay-a-bill_3.5x6.625in", 8890, 16828, "pay-a-bill",
                                "pay-a-bill envelope (3.5 x 6.625 in)");
const JobMedia kCard = Envelope("custom_laser-card_5.75x8.75in", 14605, 22225, "folded laser card",
                                "folded laser card (5.75 x 8.75 in)", "cardstock");

// The envelope a PDF job asks the printer for, in the order of preference, and what
// happens when the printer has none or refuses each way of asking for it.
TEST(IppJob, TheEnvelopeIsAskedForAsThePrinterHasIt) {
  struct Case {
    std::string name;
    JobMedia envelope;
    std::vector<std::string> media;  // the printer's (FakePrinter::media)
    std::set<std::string> supports;
    std::vector<std::string> create;
    std::vector<std::vector<JobOption>> creates;  // every Create-Job of the first Close
    std::string reason = {};                      // empty: printed
    int copies = 1;
    std::vector<int> cancels = {};
    std::string lastDocument = "PDF of PCL job x1";
    std::string problem = {};  // what the link says went wrong last
  };
  const JobOption kNone = {"print-scaling", "none"};
  const std::string kManyTrays = "ready 10477x24130 tray-2 envelope";
  const std::vector<Case> cases = {
      {"ready: its own source and type, at its actual size",
       kTen,
       {"ready 21590x27940 main stationery", "ready 10477x24130 by-pass-tray envelope"},
       {"print-scaling=none", "media-source=manual", "media-type=envelope"},
       {"ok"},
       {{{"media-col", Col(10477, 24130, "by-pass-tray", "envelope")}, kNone}}},
      {"ready wins over a hand-fed source the printer supports",
       kTen,
       {kManyTrays, "size 10477x24130"},
       {"media-source=manual"},
       {"ok"},
       {{{"media-col", Col(10477, 24130, "tray-2", "envelope")}}}},
      {"only another size ready: supported, typed envelope and fed by hand",
       kTen,
       {"ready 21590x27940 main stationery", "size 10477x24130"},
       {"media-source=by-pass-tray", "media-source=manual", "media-type=envelope",
        "print-scaling=none"},
       {"ok"},
       {{{"media-col", Col(10477, 24130, "manual", "envelope")}, kNone}}},
      {"the hand-fed sources in their order: envelope before alternate",
       kTen,
       {"size 10477x24130"},
       {"media-source=alternate", "media-source=envelope", "media-source=main"},
       {"ok"},
       {{{"media-col", Col(10477, 24130, "envelope")}}}},
      {"supported with no type or source to name: the size alone, no scaling asked",
       kTen,
       {"size 10477x24130"},
       {"media-source=main", "media-type=stationery"},
       {"ok"},
       {{{"media-col", Col(10477, 24130)}}}},
      {"pay-a-bill in the printer's custom range",
       kBill,
       {"size 10477x24130", "range 7620-21590x12700-35560"},
       {"media-type=envelope"},
       {"ok"},
       {{{"media-col", Col(8890, 16828, "", "envelope", true)}}}},
      {"the folded card is cardstock, never typed envelope",
       kCard,
       {"range 7620-21590x12700-35560"},
       {"media-type=envelope", "media-type=cardstock", "media-source=manual"},
       {"ok"},
       {{{"media-col", Col(14605, 22225, "manual", "cardstock", true)}}}},
      {"the card where cardstock is not supported: no type",
       kCard,
       {"size 14605x22225"},
       {"media-type=envelope"},
       {"ok"},
       {{{"media-col", Col(14605, 22225)}}}},
      {"no such size: the box, nothing asked of the printer",
       kTen,
       {"ready 11000x22000 by-pass-tray envelope", "size 16200x22900", "size 21590x27940"},
       {"print-scaling=none"},
       {"ok"},
       {},
       "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)"},
      {"media-col refused by name: the same size without source and type",
       kTen,
       {"size 10477x24130"},
       {"media-source=manual", "media-type=envelope", "print-scaling=none"},
       {"refused media-col", "ok"},
       {{{"media-col", Col(10477, 24130, "manual", "envelope")}, kNone},
        {{"media-col", Col(10477, 24130)}, kNone}}},
      {"no media-col taken at all: the media name",
       kTen,
       {"size 10477x24130"},
       {"media-type=envelope"},
       {"refused media-col", "refused media-col", "ok"},
       {{{"media-col", Col(10477, 24130, "", "envelope")}},
        {{"media-col", Col(10477, 24130)}},
        {{"media", "na_number-10_4.125x9.5in"}}}},
      {"every form refused: the box, with the printer's words",
       kTen,
       {"size 10477x24130"},
       {},
       {"refused media-col", "refused media"},
       {{{"media-col", Col(10477, 24130)}}, {{"media", "na_number-10_4.125x9.5in"}}},
       "the printer refuses the Commercial #10 envelope (4.125 x 9.5 in) in every form quamo "
       "asks for it (the printer answers client-error-attributes-or-values-not-supported)",
       1,
       {},
       "",
       "the printer answers client-error-attributes-or-values-not-supported"},
      {"the scaling refused by name: left out, the envelope kept",
       kTen,
       {"size 10477x24130"},
       {"print-scaling=none"},
       {"refused print-scaling", "ok"},
       {{{"media-col", Col(10477, 24130)}, kNone}, {{"media-col", Col(10477, 24130)}}}},
      {"refusals that name nothing: the copies, then the scaling, then the next form",
       kTen,
       {"size 10477x24130"},
       {"media-type=envelope", "print-scaling=none"},
       {"refused", "refused", "refused", "ok"},
       {{{"media-col", Col(10477, 24130, "", "envelope")}, kNone, {"copies", "2"}},
        {{"media-col", Col(10477, 24130, "", "envelope")}, kNone},
        {{"media-col", Col(10477, 24130, "", "envelope")}},
        {{"media-col", Col(10477, 24130)}}},
       "",
       2,
       {},
       "PDF of PCL job x2"},
      {"a job taken without its media is cancelled before any document, then asked again",
       kTen,
       {"size 10477x24130"},
       {"media-type=envelope"},
       {"ok media-col", "ok"},
       {{{"media-col", Col(10477, 24130, "", "envelope")}}, {{"media-col", Col(10477, 24130)}}},
       "",
       1,
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long long now = 0;
    Row row{c.name, {Act{.create = c.create, .problem = c.problem}}, {}};
    row.format = PrintFormat::Auto;
    row.takesPcl = false;
    row.copies = c.copies;
    row.envelope = c.envelope;
    row.media = c.media;
    row.supports = c.supports;
    FakePrinter printer(row.acts, row.takesPcl, now);
    Outcome o = Print(row, printer, now);
    EXPECT_EQ(o.failure, "");
    std::vector<std::vector<JobOption>> firstClose(
        printer.creates.begin(),
        printer.creates.begin() +
            static_cast<long>(std::min(printer.creates.size(), c.creates.size())));
    EXPECT_EQ(firstClose, c.creates);
    EXPECT_EQ(printer.cancels, c.cancels);
    if (c.reason.empty()) {
      EXPECT_TRUE(o.printed);
      EXPECT_TRUE(o.errors.empty());
      EXPECT_EQ(printer.creates.size(), c.creates.size());
      ASSERT_EQ(printer.documents.size(), 1u);
      EXPECT_EQ(printer.documents[0].jobId, printer.nextJobId - 1);
      EXPECT_EQ(printer.documents[0].bytes, c.lastDocument);
      EXPECT_EQ(printer.documents[0].format, kPdfFormat);
    } else {
      // Each answer of the box asks again; nothing ever prints on other media.
      EXPECT_FALSE(o.printed);
      EXPECT_EQ(o.errors, std::vector<int>(5, code::kDeviceFault));
      ASSERT_FALSE(o.reasons.empty());
      EXPECT_EQ(o.reasons[0], c.reason);
      EXPECT_TRUE(printer.documents.empty());
    }
  }
}

// A PCL job selects its own page and feed: it is sent without any media, also to a
// printer that lists no envelope.
TEST(IppJob, APclJobAsksForNoMedia) {
  long long now = 0;
  Row row{"PCL", {Act{}}, {}};
  row.format = PrintFormat::Auto;
  row.media = {};
  row.supports = {"print-scaling=none"};
  FakePrinter printer(row.acts, row.takesPcl, now);
  Outcome o = Print(row, printer, now);
  EXPECT_TRUE(o.printed);
  EXPECT_EQ(printer.creates, std::vector<std::vector<JobOption>>{{}});
  EXPECT_TRUE(printer.mediaAsked.empty());
  ASSERT_EQ(printer.documents.size(), 1u);
  EXPECT_EQ(printer.documents[0].format, kPclFormat);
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
