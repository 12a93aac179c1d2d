// The media a printer is asked for, from what it says of its media: ready first, then
// supported (a custom size from a range), never another size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/MediaChoice.h"

namespace quamo::printers {
namespace {

JobMedia Envelope(std::string pwg, int x, int y, std::string name, std::string size,
                  std::string type) {
  JobMedia m;
  m.pwgMediaName = std::move(pwg);
  m.xHmm = x;
  m.yHmm = y;
  m.name = name;
  m.description = name + " (" + size + ")";
  m.mediaType = std::move(type);
  return m;
}
const JobMedia kNumber10 = Envelope("na_number-10_4.125x9.5in", 10478, 24130,
                                    "Commercial #10 envelope", "4.125 x 9.5 in", "envelope");
const JobMedia kCard = Envelope("custom_laser-card_5.75x8.75in", 14605, 22225, "folded laser card",
                                "5.75 x 8.75 in", "cardstock");

TEST(MediaChoice, ReadyThenSupportedThenNothing) {
  struct Case {
    const char* what;
    JobMedia media;
    PrinterAttributes printer;
    bool offered;
    std::vector<JobOption> options;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"ready, with the printer's own size, source and type",
       kNumber10,
       {{"media-col-ready",
         {"{media-size={x-dimension=10477 y-dimension=24130} media-source=by-pass-tray "
          "media-type=envelope}"}},
        {"print-scaling-supported", {"auto", "none"}}},
       true,
       {{"media-col",
         "{media-size={x-dimension=10477 y-dimension=24130} media-source=by-pass-tray "
         "media-type=envelope}"},
        {"print-scaling", "none"}},
       "ready in by-pass-tray"},
      {"ready on its side still counts",
       kNumber10,
       {{"media-col-ready",
         {"{media-size={x-dimension=24130 y-dimension=10477} media-source=tray-1}"}}},
       true,
       {{"media-col", "{media-size={x-dimension=24130 y-dimension=10477} media-source=tray-1}"}},
       "ready in tray-1"},
      {"supported only: the first hand-fed source, type envelope",
       kNumber10,
       {{"media-col-ready", {"{media-size={x-dimension=21590 y-dimension=27940}}"}},
        {"media-size-supported", {"{x-dimension=10477 y-dimension=24130}"}},
        {"media-source-supported", {"main", "alternate", "by-pass-tray"}},
        {"media-type-supported", {"stationery", "envelope"}}},
       true,
       {{"media-col",
         "{media-size={x-dimension=10477 y-dimension=24130} media-source=by-pass-tray "
         "media-type=envelope}"}},
       "supported"},
      {"a custom range takes the card's own size, as cardstock",
       kCard,
       {{"media-size-supported",
         {"{x-dimension=21590 y-dimension=27940}",
          "{x-dimension=7620-21590 y-dimension=12700-35560}"}},
        {"media-type-supported", {"stationery", "cardstock"}}},
       true,
       {{"media-col", "{media-size={x-dimension=14605 y-dimension=22225} media-type=cardstock}"}},
       "custom size"},
      {"a size from the media database",
       kNumber10,
       {{"media-col-database",
         {"{media-size={x-dimension=21590 y-dimension=27940} media-type=stationery}",
          "{media-size={x-dimension=10477 y-dimension=24130} media-type=envelope}"}},
        {"media-source-supported", {"manual"}}},
       true,
       {{"media-col", "{media-size={x-dimension=10477 y-dimension=24130} media-source=manual}"}},
       "supported"},
      {"no envelope type or hand feed listed: the size alone",
       kNumber10,
       {{"media-size-supported", {"{x-dimension=10477 y-dimension=24130}"}},
        {"media-source-supported", {"main"}},
        {"media-type-supported", {"stationery"}}},
       true,
       {{"media-col", "{media-size={x-dimension=10477 y-dimension=24130}}"}},
       "supported"},
      {"DL and C5 only: no #10",
       kNumber10,
       {{"media-col-ready", {"{media-size={x-dimension=11000 y-dimension=22000}}"}},
        {"media-size-supported",
         {"{x-dimension=11000 y-dimension=22000}", "{x-dimension=16200 y-dimension=22900}"}}},
       false,
       {},
       "not supported"},
      {"a size 2 mm off is another size",
       kNumber10,
       {{"media-size-supported", {"{x-dimension=10677 y-dimension=24130}"}}},
       false,
       {},
       "not supported"},
      {"nothing said of the media: the envelope's size as it is",
       kNumber10,
       {},
       true,
       {{"media-col", "{media-size={x-dimension=10478 y-dimension=24130}}"}},
       "size not listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MediaChoice choice = ChooseMedia(c.printer, c.media);
    EXPECT_EQ(choice.offered, c.offered);
    EXPECT_EQ(choice.options, c.options);
    EXPECT_EQ(choice.summary, c.summary);
  }
  EXPECT_EQ(NoSuchEnvelope(kNumber10),
            "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)");
}

}  // namespace
}  // namespace quamo::printers
