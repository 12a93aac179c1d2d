#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/pcl/PclReader.h"
#include "print/pdf/EnvelopePdf.h"
#include "support/PostnetBytes.h"

namespace quamo::print::pcl {
namespace {

namespace pn = test::postnet;
using pdf::JobPage;
using pdf::PageOfJob;

constexpr double kDot = 72.0 / 300;  // one raster dot at 300 dpi, in points

// The origin of H and V on a LaserJet's landscape page, in points from the top left.
constexpr double kLeft = 14.4;
constexpr double kTop = 36.0;

std::string Esc(const std::string& rest) {
  return "\x1b" + rest;
}

// The opening of every envelope job: reset, landscape, PC-8, Univers.
const std::string kHead =
    Esc("E\r\n") + Esc("&l1O\r\n") + Esc("(10U") + Esc("(s1p1d12v0s3b4148T\r\n") + Esc("&l3H\r\n");

std::vector<std::string> Texts(const PclPage& page) {
  std::vector<std::string> texts;
  for (const TextRun& run : page.text) texts.push_back(run.bytes);
  return texts;
}

TEST(PclReader, PageSizesAsTheJobSelectsThem) {
  struct Case {
    std::string command;
    const char* pwg;
    double width, height;
  } cases[] = {
      {Esc("&l91A"), "iso_c5_162x229mm", 229 / 25.4 * 72, 162 / 25.4 * 72},
      {Esc("&l81A"), "na_number-10_4.125x9.5in", 684, 297},
      {Esc("&l90A"), "iso_dl_110x220mm", 220 / 25.4 * 72, 110 / 25.4 * 72},
      {Esc("&l3H"), "na_letter_8.5x11in", 792, 612},  // the one-fold card: no size sent
      {Esc("&l 81 A"), "na_number-10_4.125x9.5in", 684, 297},
      {Esc("&l4711A"), "na_letter_8.5x11in", 792, 612},  // unknown: the size stays
  };
  for (const Case& c : cases) {
    for (const std::string& job :
         {kHead + c.command + "\r\n" + Esc("&a 90 V") + "Ann\r\n" + Esc("&l0H\r\n") + Esc("E\r\n"),
          kHead + c.command + "\r\n" + Esc("E\r\n"),
          kHead + c.command + "\r\n" + "Ann, and no end"}) {
      const PclPage page = ReadPclPage(job);
      EXPECT_STREQ(page.size->pwgName, c.pwg) << c.command;
      EXPECT_NEAR(page.size->widthPt, c.width, 1e-9) << c.command;
      EXPECT_NEAR(page.size->heightPt, c.height, 1e-9) << c.command;
      const JobPage asked = PageOfJob(job);
      EXPECT_EQ(asked.pwgMediaName, c.pwg);
      EXPECT_EQ(asked.widthPt, page.size->widthPt);
    }
  }
}

TEST(PclReader, TextAtItsBaselineOriginLineByLine) {
  const std::string job = kHead + Esc("&l81A\r\n") + Esc("(s12V") + Esc("&l 8 C") + Esc("(s0B") +
                          Esc("&a 90 V") + Esc("&a 720 HAnn Sender\r\n") + Esc("&a 720 H\r\n") +
                          Esc("&a 720 HGr\x81nweg\r\n") + Esc("(s16V") + Esc("&l 10.66667 C") +
                          Esc("(s2B") + Esc("&a 1224 V") + Esc("&a 3024 HBob\r\n") +
                          Esc("&a 3024 H1 Main St\r\n") + Esc("&l0H\r\n") + Esc("E\r\n");
  const PclPage page = ReadPclPage(job);
  ASSERT_EQ(Texts(page),
            (std::vector<std::string>{"Ann Sender", "Gr\x81nweg", "Bob", "1 Main St"}));
  struct Expect {
    double x, y, height;
    int weight;
  } expect[] = {
      {kLeft + 72, kTop + 9, 12, 0},
      {kLeft + 72, kTop + 9 + 2 * 12, 12, 0},  // the empty line still moves the paper
      {kLeft + 302.4, kTop + 122.4, 16, 2},
      {kLeft + 302.4, kTop + 122.4 + 10.66667 * 1.5, 16, 2},
  };
  for (size_t i = 0; i < page.text.size(); ++i) {
    const TextRun& run = page.text[i];
    EXPECT_NEAR(run.xPt, expect[i].x, 1e-9) << run.bytes;
    EXPECT_NEAR(run.yPt, expect[i].y, 1e-9) << run.bytes;
    EXPECT_EQ(run.style.heightPt, expect[i].height) << run.bytes;
    EXPECT_EQ(run.style.strokeWeight, expect[i].weight) << run.bytes;
    EXPECT_EQ(run.style.typeface, 4148) << run.bytes;
    EXPECT_EQ(run.style.direction, 0) << run.bytes;
  }
  EXPECT_TRUE(page.marks.empty());
}

TEST(PclReader, TypefaceAndRelativeMoves) {
  const PclPage page = ReadPclPage(Esc("(s1p1d10v0s3b4101T") + Esc("&a100h200V") + "A" +
                                   Esc("&a+50h-20V") + "B" + Esc("*p300x+30Y") + "C");
  ASSERT_EQ(Texts(page), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(page.text[0].style.typeface, 4101);
  EXPECT_EQ(page.text[0].style.heightPt, 10);
  EXPECT_EQ(page.text[0].style.strokeWeight, 3);
  EXPECT_NEAR(page.text[0].xPt, kLeft + 10, 1e-9);
  EXPECT_NEAR(page.text[0].yPt, kTop + 20, 1e-9);
  EXPECT_NEAR(page.text[1].xPt, kLeft + 15, 1e-9);
  EXPECT_NEAR(page.text[1].yPt, kTop + 18, 1e-9);
  EXPECT_NEAR(page.text[2].xPt, kLeft + 72, 1e-9);
  EXPECT_NEAR(page.text[2].yPt, kTop + 18 + 7.2, 1e-9);
}

// A print direction turns the axes counterclockwise; each keeps its origin at the
// margins of its own top left corner. Commercial 10 is 684 x 297 points.
TEST(PclReader, PrintDirectionsTurnTheCoordinates) {
  struct Case {
    int direction;
    double x, y;
  } cases[] = {
      {0, kLeft + 30, kTop + 50},
      {90, kTop + 50, 297 - kLeft - 30},
      {180, 684 - kLeft - 30, 297 - kTop - 50},
      {270, 684 - kTop - 50, kLeft + 30},
  };
  for (const Case& c : cases) {
    const PclPage page =
        ReadPclPage(Esc("&l1O") + Esc("&l81A") + Esc("&a" + std::to_string(c.direction) + "P") +
                    Esc("&a 300 H") + Esc("&a 500 V") + "Up");
    ASSERT_EQ(page.text.size(), 1u) << c.direction;
    EXPECT_EQ(page.text[0].style.direction, c.direction);
    EXPECT_NEAR(page.text[0].xPt, c.x, 1e-9) << c.direction;
    EXPECT_NEAR(page.text[0].yPt, c.y, 1e-9) << c.direction;
  }
}

TEST(PclReader, CopiesAsThePrinterReadsThem) {
  struct Case {
    std::string command;
    int copies;
  } cases[] = {
      {"", 1},
      {Esc("&l3X"), 3},
      {Esc("&l1X"), 1},
      {Esc("&l0X"), 1},
      {Esc("&lX"), 1},
      {Esc("&l2.5X"), 2},
      // "2x" is copies 2 continued by a copies command without a value.
      {Esc("&l2xX"), 1},
      {Esc("&l-3X"), 1},
      {Esc("&l99999X"), 32767},
      {Esc("&l4X") + Esc("&l2X"), 2},
  };
  for (const Case& c : cases) {
    const std::string job =
        kHead + c.command + "\r\n" + Esc("&l81A\r\n") + "Ann\r\n" + Esc("&l0H\r\n") + Esc("E\r\n");
    EXPECT_EQ(ReadPclPage(job).copies, c.copies) << c.command;
    EXPECT_EQ(PageOfJob(job).copies, c.copies) << c.command;
  }
}

// The bar code as the job sends it, from H 2232 and V 2232: bars stand on a common
// bottom edge 5 dots above the cursor, 5 dots wide, 14 dots apart.
TEST(PclReader, PostnetRasterBecomesOneRectanglePerBar) {
  const std::string job = kHead + Esc("&l91A\r\n") + Esc("&a 2232 V") + Esc("&a 2232 H") +
                          pn::Barcode("HHHFF") + Esc("(s12V") + Esc("&a 720 V") + "Ann\r\n" +
                          Esc("&l0H\r\n") + Esc("E\r\n");
  const PclPage page = ReadPclPage(job);
  const std::string bars = "FHHHFFF";
  ASSERT_EQ(page.marks.size(), bars.size());
  const double cursorX = kLeft + 223.2, cursorY = kTop + 223.2;
  for (size_t i = 0; i < bars.size(); ++i) {
    const Mark& m = page.marks[i];
    const double height = (bars[i] == 'F' ? 41 : 17) * kDot;
    EXPECT_NEAR(m.xPt, cursorX + 14 * kDot * i, 1e-9) << "bar " << i;
    EXPECT_NEAR(m.widthPt, 5 * kDot, 1e-9) << "bar " << i;
    EXPECT_NEAR(m.yPt + m.heightPt, cursorY - 5 * kDot, 1e-9) << "bar " << i;
    EXPECT_NEAR(m.heightPt, height, 1e-9) << "bar " << i;
  }
  // The direction is back to 0 for the text after the bars, and the raster has left the
  // cursor on the row after the last bar's blank rows.
  ASSERT_EQ(page.text.size(), 1u);
  EXPECT_EQ(page.text[0].style.direction, 0);
  EXPECT_NEAR(page.text[0].xPt, cursorX + 14 * kDot * bars.size(), 1e-9);
  EXPECT_NEAR(page.text[0].yPt, kTop + 72, 1e-9);
}

// A rectangular area fill marks its size at the cursor, in decipoints or PCL units;
// only solid black marks the page, and the cursor stays where it was.
TEST(PclReader, RectangleFillsBecomeMarks) {
  const std::string at = Esc("&l1O") + Esc("&l81A") + Esc("&a 720 H") + Esc("&a 360 V");
  struct Case {
    const char* what;
    std::string fill;
    double width, height;  // points; 0: no mark
  } cases[] = {
      {"decipoints", Esc("*c7.2H") + Esc("*c648V") + Esc("*c0P"), 0.72, 64.8},
      {"PCL units", Esc("*c3A") + Esc("*c300B") + Esc("*c0P"), 3 * kDot, 72},
      {"combined", Esc("*c72h720v0P"), 7.2, 72},
      {"white fill", Esc("*c72H") + Esc("*c72V") + Esc("*c1P"), 0, 0},
      {"shaded fill", Esc("*c72H") + Esc("*c72V") + Esc("*c2P"), 0, 0},
      {"no size", Esc("*c0P"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PclPage page = ReadPclPage(at + c.fill + "A" + Esc("E"));
    ASSERT_EQ(page.marks.size(), c.width > 0 ? 1u : 0u);
    ASSERT_EQ(page.text.size(), 1u);
    EXPECT_NEAR(page.text[0].xPt, kLeft + 72, 1e-9) << "the cursor stays";
    if (c.width == 0) continue;
    EXPECT_NEAR(page.marks[0].xPt, kLeft + 72, 1e-9);
    EXPECT_NEAR(page.marks[0].yPt, kTop + 36, 1e-9);
    EXPECT_NEAR(page.marks[0].widthPt, c.width, 1e-9);
    EXPECT_NEAR(page.marks[0].heightPt, c.height, 1e-9);
  }
}

TEST(PclReader, RasterCompressionModesGiveTheSameDots) {
  // Dots 5 to 45 black, written in each compression method.
  const std::string unencoded("\x07\xff\xff\xff\xff\xfc", 6);
  struct Case {
    const char* what;
    std::string mode, row;
  } cases[] = {
      {"unencoded", "0", unencoded},
      {"run-length", "1", std::string("\x00\x07\x03\xff\x00\xfc", 6)},
      {"PackBits", "2", std::string("\x00\x07\xfd\xff\x00\xfc", 6)},
      {"delta row", "3", std::string("\xa0\x07\xff\xff\xff\xff\xfc", 7)},
  };
  for (const Case& c : cases) {
    std::string job = Esc("&l1O") + Esc("&a 100 V") + Esc("*t300R") + Esc("&a90P") + Esc("*r3F") +
                      Esc("*b" + c.mode + "M") + Esc("*r1A");
    for (int i = 0; i < 3; ++i) job += Esc("*b" + std::to_string(c.row.size()) + "W") + c.row;
    job += Esc("*rB");
    const PclPage page = ReadPclPage(job);
    ASSERT_EQ(page.marks.size(), 1u) << c.what;
    EXPECT_NEAR(page.marks[0].heightPt, 41 * kDot, 1e-9) << c.what;
    EXPECT_NEAR(page.marks[0].widthPt, 3 * kDot, 1e-9) << c.what;
    EXPECT_NEAR(page.marks[0].yPt, kTop + 10 - 46 * kDot, 1e-9) << c.what;
  }
}

TEST(PclReader, SkippedRowsSeparateRectangles) {
  const std::string row("\x00\x07\xfd\xff\x00\xfc", 6);
  const std::string job = Esc("*t300R") + Esc("*r3F") + Esc("&l1O") + Esc("*b2M") + Esc("*r1A") +
                          Esc("*b6W") + row + Esc("*b2Y") + Esc("*b6W") + row + Esc("*rB");
  const PclPage page = ReadPclPage(job);
  ASSERT_EQ(page.marks.size(), 2u);
  EXPECT_NEAR(page.marks[1].xPt - page.marks[0].xPt, 3 * kDot, 1e-9);
}

// Data bytes of commands the reader does not follow are skipped whole: an ESC among
// them selects nothing.
TEST(PclReader, UnknownCommandsAndTheirDataAreSkipped) {
  const std::string job = kHead + Esc("&l81A") + Esc("*c8W") + Esc("&l90A") + "XY" + Esc("(s5W") +
                          "\x1b&l91" + Esc("&k2G") + Esc("%-12345X") + Esc("z") + Esc("&a 90 V") +
                          "A\x01\x07" + "B" + Esc("&l0H");
  const PclPage page = ReadPclPage(job);
  EXPECT_STREQ(page.size->pwgName, "na_number-10_4.125x9.5in");
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"AB"}));
}

TEST(PclReader, TruncatedJobsEndQuietly) {
  const std::string body = Esc("&a 90 V") + "Ann";
  for (const std::string& tail :
       {Esc(""), Esc("&"), Esc("&a"), Esc("&a 12"), Esc("&a12.5"), Esc("*b100W") + "ab", Esc("(s"),
        Esc("*r1A") + Esc("*b6W") + std::string("\x00\x07", 2), Esc("&l9999999999999X")}) {
    const PclPage page = ReadPclPage(body + tail);
    EXPECT_EQ(Texts(page), (std::vector<std::string>{"Ann"})) << tail.substr(1);
  }
}

TEST(PclReader, OnlyTheFirstMarkedPageIsTheEnvelope) {
  struct Case {
    const char* what;
    std::string job;
    const char* pwg;
  } cases[] = {
      {"form feed", "A\fB", "na_letter_8.5x11in"},
      {"reset", "A" + Esc("E") + Esc("&l81A") + "B", "na_letter_8.5x11in"},
      {"eject", Esc("&l90A") + "A" + Esc("&l0H") + "B", "iso_dl_110x220mm"},
      {"new page size", "A" + Esc("&l81A") + "B", "na_letter_8.5x11in"},
      {"blank pages before", Esc("&l81A\f") + Esc("E") + "\f" + Esc("&l90A") + "A\fB",
       "iso_dl_110x220mm"},
  };
  for (const Case& c : cases) {
    const PclPage page = ReadPclPage(c.job);
    EXPECT_EQ(Texts(page), (std::vector<std::string>{"A"})) << c.what;
    EXPECT_STREQ(page.size->pwgName, c.pwg) << c.what;
  }
}

TEST(PclReader, CarriageReturnLineFeedAndMeasuredText) {
  std::vector<std::string> measured;
  const PclPage page = ReadPclPage(Esc("&l 12 C") + Esc("&a 100 H") + "AB" + Esc("(s2B") + "C\r\nD",
                                   [&](const TextRun& run) {
                                     measured.push_back(run.bytes);
                                     return 10.0 * run.bytes.size();
                                   });
  EXPECT_EQ(measured, (std::vector<std::string>{"AB", "C", "D"}));
  ASSERT_EQ(Texts(page), (std::vector<std::string>{"AB", "C", "D"}));
  EXPECT_NEAR(page.text[1].xPt, page.text[0].xPt + 20, 1e-9);
  EXPECT_EQ(page.text[1].style.strokeWeight, 2);
  EXPECT_NEAR(page.text[2].xPt, kLeft, 1e-9);
  EXPECT_NEAR(page.text[2].yPt, page.text[0].yPt + 18, 1e-9);
}

// Transparent print data is text: each byte printed as its glyph, control codes too,
// and none of them acted on.
TEST(PclReader, TransparentDataIsPrintedAsGlyphs) {
  const PclPage page = ReadPclPage(kHead + Esc("&l81A") + "Ann" + Esc("&p1X") + "\f" + "Form\r\n" +
                                   Esc("&p9X") + "\x1b&l999X\x7f" + "Bob");
  EXPECT_EQ(Texts(page), (std::vector<std::string>{"Ann", "\fForm",
                                                   "\x1b&l999X\x7f"
                                                   "Bob"}));
  EXPECT_EQ(page.copies, 1);
  EXPECT_STREQ(page.size->pwgName, "na_number-10_4.125x9.5in");
}

// A run keeps only what can still fall on the page, however long the line: at least
// enough to reach the edge at any real glyph width, and no more than a bounded count.
TEST(PclReader, ARunIsCutWhereNoMoreOfItCanFallOnThePage) {
  struct Case {
    const char* what;
    std::string start;  // position and size before the line
    double room;        // points from the line's start to the edge
    double height;
  } cases[] = {
      {"12 points at the left margin", "", 9.5 * 72 - 0.2 * 72, 12},
      {"16 points at 4 inches", Esc("(s16V") + Esc("&a2880H"), 9.5 * 72 - 4.2 * 72, 16},
      {"turned a quarter", Esc("&a90P") + Esc("&a0H") + Esc("&a0V"), 4.125 * 72 - 0.2 * 72, 12},
      {"past the edge", Esc("&a9999H"), 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line(1'000'000, 'i');
    const PclPage page = ReadPclPage(Esc("&l81A") + c.start + line);
    if (c.room <= 0) {
      EXPECT_TRUE(page.text.empty());
      continue;
    }
    ASSERT_EQ(page.text.size(), 1u);
    const size_t kept = page.text[0].bytes.size();
    EXPECT_GE(kept * 0.2 * c.height, c.room)
        << kept << " letters of a fifth of an em reach the edge";
    EXPECT_LT(kept, 100'000u);
  }
}

}  // namespace
}  // namespace quamo::print::pcl
