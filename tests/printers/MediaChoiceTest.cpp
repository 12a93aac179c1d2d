// What --printers says a printer offers of each envelope, from libcups' answers about
// its media (a fake link gives them; the preferences themselves are in the IppJob table).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printers/MediaChoice.h"

namespace quamo::printers {
namespace {

// Checks the one-line summary EnvelopesOffered builds for a list of envelopes, and the sentence
// NoSuchEnvelope gives for one of them. The link here answers media questions from a table, its
// unknown flag turns every lookup into silence with a reason, and the rest of its overrides return
// fixed or empty values. Each case fills the table and the flag, then compares the whole string,
// so wording, order and separators all count.
class MediaLink : public PrinterLink {
 public:
  std::map<std::pair<int, bool>, PrinterMedia> media;  // by width and whether ready
  bool unknown = false;

  Reach Connect() override { return Reach::Connected; }
  bool TimedOut() const override { return false; }
  bool Supports(const std::string&, const std::string&) override { return false; }
  PrinterStatus QueryPrinter() override { return {}; }
  PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>&) override { return {}; }
  // The height is ignored and the width must match exactly, so envelopes in one table need
  // different widths. An empty answer can mean either no such size or no reply at all;
  // MediaUnknown is what tells the two apart.
  std::optional<PrinterMedia> MediaOfSize(int width, int, bool ready) override {
    auto it = media.find({width, ready});
    if (unknown || it == media.end()) return std::nullopt;
    return it->second;
  }
  bool MediaUnknown() const override { return unknown; }
  JobStatus QueryJob(int) override { return {}; }
  CreateAnswer CreateJob(const std::vector<JobOption>&) override { return {}; }
  SendOutcome SendDocument(int, const std::string&, std::string_view) override {
    return SendOutcome::Sent;
  }
  bool CancelJob(int) override { return false; }
  std::string Problem() const override { return unknown ? "the printer does not answer" : ""; }
};

JobMedia Envelope(std::string name, int x, int y, std::string words) {
  JobMedia m;
  m.name = std::move(name);
  m.xHmm = x;
  m.yHmm = y;
  m.description = std::move(words);
  return m;
}

// Sizes are in hundredths of a millimetre: 110 mm is 11000, and 4.125 in is 104.775 mm, held as
// 10477. The summary names the envelopes in this order.
const std::vector<JobMedia> kEnvelopes = {
    Envelope("Commercial #10", 10477, 24130, "Commercial #10 envelope (4.125 x 9.5 in)"),
    Envelope("DL", 11000, 22000, "DL envelope (110 x 220 mm)"),
    Envelope("pay-a-bill", 8890, 16828, "pay-a-bill envelope (3.5 x 6.625 in)"),
};

TEST(MediaChoice, EachEnvelopeIsReadySupportedOrNot) {
  PrinterMedia ten{
      "na_number-10_4.125x9.5in", 10477, 24130, 635, 635, 635, 635, "by-pass-tray", "envelope"};
  PrinterMedia dl{"iso_dl_110x220mm", 11000, 22000, 635, 635, 635, 635, {}, {}};
  PrinterMedia bill{"custom_88.9x168.28mm", 8890, 16828, 1270, 635, 635, 1270, {}, {}};
  bill.custom = true;
  // The same size with no tray, no type and listed off, which turns the answer from supported into
  // "size not listed".
  PrinterMedia asIs = ten;
  asIs.source.clear();
  asIs.type.clear();
  asIs.listed = false;
  struct Case {
    std::string name;
    std::map<std::pair<int, bool>, PrinterMedia> media;
    bool unknown;
    std::string said;
  };
  // In the first case the #10 is in the table both as ready and as not ready, and ready wins. DL
  // is only under false, so it is supported, and the custom flag alone changes the wording for
  // pay-a-bill.
  const std::vector<Case> cases = {
      {"ready in a tray, supported, a custom size",
       {{{10477, true}, ten}, {{10477, false}, ten}, {{11000, false}, dl}, {{8890, false}, bill}},
       false,
       "Commercial #10 ready in by-pass-tray; DL supported; pay-a-bill custom size"},
      {"ready without a tray named (a CUPS queue's), and not at all",
       {{{11000, true}, dl}},
       false,
       "Commercial #10 not supported; DL ready; pay-a-bill not supported"},
      {"a printer that lists no media",
       {{{10477, false}, asIs}},
       false,
       "Commercial #10 size not listed; DL not supported; pay-a-bill not supported"},
      {"a printer that does not say", {}, true, "unknown (the printer does not answer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaLink link;
    link.media = c.media;
    link.unknown = c.unknown;
    EXPECT_EQ(EnvelopesOffered(link, kEnvelopes), c.said);
  }
  EXPECT_EQ(NoSuchEnvelope(kEnvelopes[0]),
            "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)");
}

}  // namespace
}  // namespace quamo::printers
