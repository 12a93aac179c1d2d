// The envelope PDF of real print jobs, checked with poppler's own tools against the
// geometry of the layout table: page size, fonts, every line's position, the bars.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Cp437.h"
#include "runtime/Numbers.h"
#include "runtime/TextFile.h"
#include "support/GrayImage.h"
#include "support/Seams.h"

// glibc's fortified snprintf, which the program's PDF code provides.
extern "C" int __snprintf_chk(char* s, size_t maxlen, int flag, size_t slen, const char* format,
                              ...);

namespace quamo::print::pdf {
namespace {

// Accented letters in both blocks: ü 0x81, é 0x82, ñ 0xA4. Line 2 and line 5 are empty.
const std::vector<std::string> kAddress = {
    "Ann M\x81ller",    "",          "Gr\x81nweg 3",          "Springfield", "",
    "Jos\x82 Se\xA4or", "1 Main St", "ANYTOWN ST 12345-6789",
};
const std::string kBarcode = "1234567895";  // the ZIP code and its check digit

// The settings an envelope is printed with.
struct Envelope {
  int16_t type = 1;
  std::string typeface = "UNIVERSE";
  std::string returnSize = "12";
  std::string mailingSize = "16";
  std::string copies = "1";
  std::vector<std::string> address = kAddress;
  PositionShift shift;    // of the port, in decipoints
  bool utf8File = false;  // the lines are UTF-8, not code page 437
};

// The program's own PCL job for `e`, exactly as QUAMO.PRT gets it, the bar code found
// in the address as the program finds it; and in `fileLines`, when given, the address
// file's lines as the job read them. The one place that knows how settings reach the
// print job.
std::string JobFor(const Envelope& e, std::vector<runtime::TextLine>* fileLines = nullptr) {
  test::Seams seams;
  std::string file;
  for (const std::string& line : e.address) file += line + "\r\n";
  seams.dir.Write("QUAMO.ADD", file);
  print::PrintSettings& s = seams.program.settings;
  s.addressFileName = "QUAMO.ADD";
  s.outputDevice = "QUAMO.PRT";
  s.envelopeType = e.type;
  s.typeface = e.typeface;
  s.returnPointSize = e.returnSize;
  s.mailingPointSize = e.mailingSize;
  s.copies = e.copies;
  s.shift = e.shift;
  const address::AddressFile saved = address::LoadAddressFile(runtime::Files(), "QUAMO.ADD");
  s.barcode = barcode::ZipBarcode(saved.lines, address::TextOfLines(saved));
  PrintEnvelope(runtime::Files(), s);
  if (fileLines)
    *fileLines = runtime::ReadTextFile(runtime::Files(), "QUAMO.ADD", {"TEST", "", "", ""}).lines;
  return seams.dir.Read("QUAMO.PRT");
}

std::string Utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    switch (static_cast<uint8_t>(c)) {
      case 0x81:
        out += "\xc3\xbc";
        break;
      case 0x82:
        out += "\xc3\xa9";
        break;
      case 0xA4:
        out += "\xc3\xb1";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Where a LaserJet's envelope feed puts the job's page on the envelope (landscape view,
// inches): the envelope's right-hand edge is the page's, their middles level.
struct Feed {
  double dx, dy;
};
const Feed kFeeds[] = {{0.4843, -1.1265}, {-0.625, -0.125},  {-2.0, -0.125},
                       {0.0, 0.0},        {-2.875, -0.3125}, {-2.25, -1.375}};
Feed FeedOf(int16_t type) {
  return kFeeds[type - 1];
}

// Where the job puts each non-empty address line: the left end of its baseline, in
// points from the top left of the envelope.
struct Line {
  std::string text;  // UTF-8
  double x, baseline, size;
  bool bold;
};

std::vector<Line> ExpectedLines(const Envelope& e) {
  const EnvelopeLayout& layout = LayoutOf(e.type);
  std::vector<Line> lines;
  auto block = [&](size_t first, float left, float top, const std::string& size, bool bold) {
    const double spacing = LineSpacing(size) / 48.0 * 72.0;
    for (size_t i = 0; i < 4; ++i) {
      if (e.address[first + i].empty()) continue;
      lines.push_back({e.utf8File ? e.address[first + i] : Utf8(e.address[first + i]),
                       (0.2 + left + FeedOf(e.type).dx + e.shift.right / 720.0) * 72.0,
                       (0.5 + top + FeedOf(e.type).dy + e.shift.down / 720.0) * 72.0 + i * spacing,
                       runtime::NumericValue(size), bold});
    }
  };
  block(0, layout.returnLeft, layout.returnTop, e.returnSize, false);
  block(4, layout.mailingLeft, layout.mailingTop, e.mailingSize, true);
  return lines;
}

// A PDF in a temporary directory and poppler's view of it.
class PdfFile {
 public:
  explicit PdfFile(const std::string& bytes) { dir_.Write("envelope.pdf", bytes); }
  std::string Path() const { return (dir_ / "envelope.pdf").string(); }

  // What `tool` prints for the PDF, given `options` before the file's name.
  std::string Run(const std::string& tool, const std::string& options = "",
                  const std::string& after = "-") const {
    const std::string command = tool + " " + options + " '" + Path() + "' " + after + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + tool);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) ADD_FAILURE() << command << ":\n" << out;
    return out;
  }

  // pdfinfo's "Key: value" lines.
  std::map<std::string, std::string> Info() const {
    std::map<std::string, std::string> info;
    static const std::regex line(R"(([A-Za-z ]+):\s+(.*))");
    const std::string out = Run("pdfinfo", "", "");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it)
      info[(*it)[1]] = (*it)[2];
    return info;
  }

  struct Font {
    std::string name;  // without the subset tag
    bool embedded, subset;
  };
  // pdffonts' table: the name first; emb, sub and uni before the object number.
  std::vector<Font> Fonts() const {
    std::vector<Font> fonts;
    std::istringstream out(Run("pdffonts", "", ""));
    std::string line;
    for (int header = 0; header < 2 && std::getline(out, line); ++header) {
    }
    while (std::getline(out, line)) {
      std::istringstream row(line);
      std::vector<std::string> f{std::istream_iterator<std::string>(row), {}};
      if (f.size() < 6) continue;
      const size_t plus = f[0].find('+');
      fonts.push_back(
          {plus == 6 ? f[0].substr(7) : f[0], f[f.size() - 5] == "yes", f[f.size() - 4] == "yes"});
    }
    return fonts;
  }

  struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
  };
  // The words of each page, as pdftotext -bbox places them.
  std::vector<std::vector<Word>> Words() const {
    std::vector<std::vector<Word>> pages;
    static const std::regex item(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    const std::string out = Run("pdftotext", "-bbox");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), item); it != std::sregex_iterator();
         ++it) {
      if ((*it)[0] == "<page ") {
        pages.emplace_back();
      } else if (!pages.empty()) {
        pages.back().push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                                std::stod((*it)[4]), Unescape((*it)[5])});
      }
    }
    return pages;
  }

  // The first page at 300 dpi in grey.
  using Image = test::GrayImage;
  Image Pixels() const {
    const std::string base = (dir_ / "page").string();
    Run("pdftoppm", "-r 300 -gray -singlefile -f 1 -l 1", "'" + base + "'");
    return test::ParsePgm(dir_.Read("page.pgm"));
  }

  // The font ascent cairo declares for the regular and the bold face, per 1000 units
  // of the size: poppler places a word's top that far above its baseline.
  std::map<bool, double> Ascents() const {
    std::map<bool, double> ascents;
    const std::string pdf = dir_.Read("envelope.pdf");
    static const std::regex descriptor(R"(/FontName /[A-Z]{6}\+(\S+)[^>]*?/Ascent (-?\d+))");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), descriptor);
         it != std::sregex_iterator(); ++it)
      ascents[std::string((*it)[1]).find("-Bold") != std::string::npos] = std::stod((*it)[2]);
    return ascents;
  }

 private:
  static std::string Unescape(std::string s) {
    for (auto [from, to] : {std::pair{"&lt;", "<"},
                            {"&gt;", ">"},
                            {"&quot;", "\""},
                            {"&apos;", "'"},
                            {"&amp;", "&"}}) {
      for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, strlen(from), to);
    }
    return s;
  }
  test::TempDir dir_;
};

// Words on one baseline, left to right, as one line of text.
struct PdfLine {
  std::string text;
  double xMin, yMin, yMax;
};
std::vector<PdfLine> LinesOf(const std::vector<PdfFile::Word>& words) {
  std::vector<PdfLine> lines;
  for (const PdfFile::Word& w : words) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [&](const PdfLine& l) { return std::abs(l.yMin - w.yMin) < 0.01; });
    if (it == lines.end()) {
      lines.push_back({w.text, w.xMin, w.yMin, w.yMax});
    } else {
      it->text += " " + w.text;
      it->xMin = std::min(it->xMin, w.xMin);
    }
  }
  return lines;
}

// Every line of the envelope where the job puts it, within half a point, at its size.
void ExpectLinesWhereTheJobPutsThem(const Envelope& e, const PdfFile& pdf, int page = 0) {
  const std::vector<Line> expected = ExpectedLines(e);
  const auto pages = pdf.Words();
  ASSERT_GT(pages.size(), static_cast<size_t>(page));
  const std::vector<PdfLine> lines = LinesOf(pages[page]);
  const std::map<bool, double> ascents = pdf.Ascents();
  EXPECT_EQ(lines.size(), expected.size());
  for (const Line& want : expected) {
    auto got = std::find_if(lines.begin(), lines.end(),
                            [&](const PdfLine& l) { return l.text == want.text; });
    ASSERT_NE(got, lines.end()) << "no line \"" << want.text << "\"";
    ASSERT_TRUE(ascents.count(want.bold)) << want.text;
    const double baseline = got->yMin + ascents.at(want.bold) / 1000 * want.size;
    EXPECT_NEAR(got->xMin, want.x, 0.5) << want.text;
    EXPECT_NEAR(baseline, want.baseline, 0.5) << want.text;
    // Ascent and descent together are a little over the size in these faces.
    EXPECT_NEAR((got->yMax - got->yMin) / want.size, 1.11, 0.02) << want.text;
  }
}

// Bars found in the band where the job's raster puts them: left edge, width, inked
// height and bottom edge, in pixels at 300 dpi, an edge inside a pixel found from how
// much of that pixel is inked (poppler's smoothing makes that good to about 0.3 pixel).
struct Bar {
  double left, width, height, bottom;
};
std::vector<Bar> BarsIn(const PdfFile::Image& image, int firstRow, int endRow, int firstColumn) {
  constexpr double kTrace = 0.02;  // less ink than this is paper
  std::vector<Bar> bars;
  bool inBar = false;
  for (int x = std::max(firstColumn, 0); x < image.width; ++x) {
    double most = 0, sum = 0, bottom = 0;
    for (int y = std::max(firstRow, 0); y < std::min(endRow, image.height); ++y) {
      const double ink = image.Ink(x, y);
      if (ink < kTrace) continue;
      most = std::max(most, ink);
      sum += ink;
      bottom = y + ink;
    }
    if (most < kTrace) {
      inBar = false;
      continue;
    }
    if (!inBar) bars.push_back({x + 1 - most, 0, 0, 0});
    inBar = true;
    Bar& bar = bars.back();
    bar.width += most;
    bar.height = std::max(bar.height, sum);
    bar.bottom = std::max(bar.bottom, bottom);
  }
  return bars;
}

// Tall (F) and short (H) bars of the bar code between its frame bars.
std::string BarsOf(const std::string& barcode) {
  static const char* digits[10] = {"FFHHH", "HHHFF", "HHFHF", "HHFFH", "HFHHF",
                                   "HFHFH", "HFFHH", "FHHHF", "FHHFH", "FHFHH"};
  std::string bars = "F";
  for (char c : barcode) bars += digits[c - '0'];
  return bars + "F";
}

// Where the raster of the bar code stands on the envelope: the cursor the job moves to
// before it, in pixels at 300 dpi.
struct BarcodePlace {
  double left, cursorY;
};
BarcodePlace BarcodePlaceOf(const Envelope& e) {
  const EnvelopeLayout& layout = LayoutOf(e.type);
  const double top = static_cast<double>(layout.mailingTop) * 720.0 -
                     (runtime::NumericValue(e.mailingSize) + 1.0) * 10.0;
  return {(0.2 + layout.mailingLeft + FeedOf(e.type).dx + e.shift.right / 720.0) * 300,
          (0.5 + top / 720.0 + FeedOf(e.type).dy + e.shift.down / 720.0) * 300};
}

void ExpectBarsWhereTheRasterPutsThem(const Envelope& e, const PdfFile& pdf,
                                      const std::string& barcode) {
  const BarcodePlace place = BarcodePlaceOf(e);
  const double bottom = place.cursorY - 5;  // the first 5 dots of each row are blank
  const auto image = pdf.Pixels();
  const std::vector<Bar> bars =
      BarsIn(image, static_cast<int>(bottom) - 44, static_cast<int>(bottom) + 3,
             static_cast<int>(place.left) - 14);
  const std::string want = BarsOf(barcode);
  ASSERT_EQ(bars.size(), want.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    EXPECT_NEAR(bars[i].width, 5, 0.5);
    EXPECT_NEAR(bars[i].left, place.left + 14.0 * i, 1.0);
    if (i > 0) {
      EXPECT_NEAR(bars[i].left - bars[i - 1].left, 14, 0.5);
    }
    EXPECT_NEAR(bars[i].height, want[i] == 'F' ? 41 : 17, 0.5);
    EXPECT_NEAR(bars[i].bottom, bars[0].bottom, 0.35);
    EXPECT_NEAR(bars[i].bottom, bottom, 1.0);
  }
}

const std::string kUnivers = "UNIVERSE";
const std::string kCgTimes = "CG TIMES";

TEST(EnvelopePdf, EveryEnvelopeTypeAndTypefaceAsItsJobPrintsIt) {
  struct Page {
    const char* pwg;    // of the page the PCL job selects
    const char* media;  // the envelope a printer is asked for
    const char* size;   // the envelope, as pdfinfo gives it
  } pages[] = {
      {"iso_c5_162x229mm", "na_number-10_4.125x9.5in", "684 x 297 pts"},
      {"na_number-10_4.125x9.5in", "na_number-9_3.875x8.875in", "639 x 279 pts"},
      {"na_number-10_4.125x9.5in", "na_monarch_3.875x7.5in", "540 x 279 pts"},
      {"iso_dl_110x220mm", "iso_dl_110x220mm", "623.622 x 311.811 pts"},
      {"na_number-10_4.125x9.5in", "custom_pay-a-bill_3.5x6.625in", "477 x 252 pts"},
      {"na_letter_8.5x11in", "custom_laser-card_5.75x8.75in", "630 x 414 pts"},
  };
  for (int16_t type = 1; type <= 6; ++type) {
    for (const std::string& face : {kUnivers, kCgTimes}) {
      SCOPED_TRACE("envelope type " + std::to_string(type) + ", " + face);
      Envelope e;
      e.type = type;
      e.typeface = face;
      e.mailingSize = type == 2 ? "13" : "16";
      const std::string job = JobFor(e);
      const JobPage asked = PageOfJob(job);
      EXPECT_EQ(asked.pwgMediaName, pages[type - 1].pwg);
      EXPECT_EQ(asked.copies, 1);
      EXPECT_GT(asked.widthPt, asked.heightPt);
      EXPECT_EQ(MediaNameOf(EnvelopeOf(type)), pages[type - 1].media);

      const PdfFile pdf(EnvelopePdf(job, 1, EnvelopeOf(type)));
      const auto info = pdf.Info();
      EXPECT_EQ(info.at("Page size"), pages[type - 1].size);
      EXPECT_EQ(info.at("Pages"), "1");

      const std::string family = face == kUnivers ? "LiberationSans" : "LiberationSerif";
      std::vector<std::string> names;
      for (const PdfFile::Font& font : pdf.Fonts()) {
        names.push_back(font.name);
        EXPECT_TRUE(font.embedded) << font.name;
        EXPECT_TRUE(font.subset) << font.name;
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{family, family + "-Bold"}));

      ExpectLinesWhereTheJobPutsThem(e, pdf);
      ExpectBarsWhereTheRasterPutsThem(e, pdf, kBarcode);
    }
  }
}

// The first baseline of each block on the envelope, from its top left corner, in inches:
// where a LaserJet that feeds the envelope as it does puts them.
TEST(EnvelopePdf, FirstBaselinesWhereALaserJetPrintsThemOnTheEnvelope) {
  struct Case {
    int16_t type;
    double returnX, returnY, mailingX, mailingY;
  } cases[] = {
      {1, 0.809, 0.374, 3.784, 2.474},   {2, 0.575, 0.500, 3.775, 2.075},
      {3, 0.450, 0.500, 2.950, 2.000},   {4, 0.325, 0.625, 3.700, 2.250},
      {5, 0.275, 0.3125, 2.425, 1.8875}, {6, 0.450, 0.625, 3.700, 3.375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("envelope type " + std::to_string(c.type));
    Envelope e;
    e.type = c.type;
    e.address = {"Returner", "", "", "", "Mailee", "", "", ""};
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(c.type)));
    const auto pages = pdf.Words();
    ASSERT_EQ(pages.size(), 1u);
    const std::map<bool, double> ascents = pdf.Ascents();
    std::map<std::string, std::pair<double, double>> at;  // left end and baseline, points
    for (const PdfFile::Word& w : pages[0]) {
      const bool bold = w.text == "Mailee";
      const double size = bold ? 16 : 12;
      at[w.text] = {w.xMin, w.yMin + ascents.at(bold) / 1000 * size};
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at["Returner"].first, c.returnX * 72, 0.5);
    EXPECT_NEAR(at["Returner"].second, c.returnY * 72, 0.5);
    EXPECT_NEAR(at["Mailee"].first, c.mailingX * 72, 0.5);
    EXPECT_NEAR(at["Mailee"].second, c.mailingY * 72, 0.5);
  }
}

// A port's shift moves the whole drawing, lines and bars, on the envelope.
TEST(EnvelopePdf, AShiftMovesTheLinesAndTheBars) {
  for (auto [type, right, down] : {std::tuple{1, 72, -36}, {4, -57, 43}, {5, 360, 0}}) {
    SCOPED_TRACE("envelope type " + std::to_string(type) + ", shift " + std::to_string(right) +
                 " " + std::to_string(down));
    Envelope e;
    e.type = static_cast<int16_t>(type);
    e.shift = {right, down, "as written"};
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
    ExpectLinesWhereTheJobPutsThem(e, pdf);
    ExpectBarsWhereTheRasterPutsThem(e, pdf, kBarcode);
  }
}

TEST(EnvelopePdf, PointSizesMoveTheLinesAndTheBars) {
  for (auto [returnSize, mailingSize] : {std::pair{"6", "24"}, {"10", "13"}, {"14", "8"}}) {
    SCOPED_TRACE(std::string(returnSize) + " and " + mailingSize + " points");
    Envelope e;
    e.returnSize = returnSize;
    e.mailingSize = mailingSize;
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
    ExpectLinesWhereTheJobPutsThem(e, pdf);
    ExpectBarsWhereTheRasterPutsThem(e, pdf, kBarcode);
  }
}

TEST(EnvelopePdf, NoBarsWhereTheJobHasNone) {
  for (int16_t type : {1, 6}) {
    SCOPED_TRACE("envelope type " + std::to_string(type));
    Envelope e;
    e.type = type;
    e.address[7] = "ANYTOWN";  // no ZIP code: no bar code
    const std::string job = JobFor(e);
    ASSERT_EQ(job.find("\x1b*t300R"), std::string::npos);
    const PdfFile pdf(EnvelopePdf(job, 1, EnvelopeOf(type)));
    const BarcodePlace place = BarcodePlaceOf(e);
    const auto image = pdf.Pixels();
    EXPECT_TRUE(
        BarsIn(image, static_cast<int>(place.cursorY) - 60, static_cast<int>(place.cursorY) - 2, 0)
            .empty());
    ExpectLinesWhereTheJobPutsThem(e, pdf);
  }
}

// UTF-8 address files with letters code page 437 lacks: the job sends "?" for them, as a
// PC-8 printer has no such glyph, and the PDF prints the file's own letters in the
// job's places, in both typefaces, the bars as before.
TEST(EnvelopePdf, TheFilesOwnLettersWhereTheJobHasQuestionMarks) {
  struct Case {
    const char* what;
    std::string typeface;
    std::vector<std::string> address;
    const char* barcode;  // empty: none
  } cases[] = {
      {"Polish and Czech, Hungarian and Turkish",
       kUnivers,
       {"\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",   // Łukasz Żółć
        "ul. \xC5\x9Awi\xC4\x99tej Anny 5",                 // ul. Świętej Anny 5
        "Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k",          // Jiří Dvořák
        "\xC3\x9Ast\xC3\xAD nad Labem",                     // Ústí nad Labem
        "Erd\xC5\x91s P\xC3\xA1l, Gy\xC5\x91r",             // Erdős Pál, Győr
        "\xC5\x9E\xC3\xBCkr\xC3\xBC \xC3\x96zt\xC3\xBCrk",  // Şükrü Öztürk
        "\xC4\xB0stanbul, I\xC4\x9F"
        "d\xC4\xB1r",  // İstanbul, Iğdır
        "ANYTOWN ST 12345-6789"},
       "1234567895"},
      {"Greek and Cyrillic",
       kCgTimes,
       {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82",          // Νίκος
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "", "",  // Αθήνα
        "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80"
        "\xD0\xBE\xD0\xB2",                                      // Иван Петров
        "", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Москва
        "\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F"},     // Россия
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Envelope e;
    e.typeface = c.typeface;
    e.address = c.address;
    e.utf8File = true;
    std::vector<runtime::TextLine> fileLines;
    const std::string job = JobFor(e, &fileLines);
    for (const std::string& line : c.address) {
      EXPECT_NE(job.find(runtime::cp437::FromUtf8(line) + "\r\n"), std::string::npos)
          << "the job keeps the glyphs of " << line;
    }

    const PdfFile pdf(EnvelopePdf(job, 1, EnvelopeOf(e.type), fileLines));
    ExpectLinesWhereTheJobPutsThem(e, pdf);
    if (*c.barcode) ExpectBarsWhereTheRasterPutsThem(e, pdf, c.barcode);
    // Without the file's lines the same job prints its "?".
    const PdfFile glyphs(EnvelopePdf(job, 1, EnvelopeOf(e.type)));
    const std::string text = glyphs.Run("pdftotext");
    EXPECT_NE(text.find("?"), std::string::npos);
  }
}

// The job's lines are matched with the file's in their order: two lines of the same
// glyphs keep their own letters, and a line the job does not have changes nothing.
TEST(EnvelopePdf, EachLineOfTheJobTakesItsOwnLineOfTheFile) {
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź
  const std::string sodz =
      "\xC5\x9A\xC3\xB3"
      "d\xC5\xBC";  // Śódż
  const std::string zodz =
      "\xC5\xBB\xC3\xB3"
      "d\xC5\xBA";  // Żódź
  const std::string glyphs =
      "?\xA2"
      "d?";  // ?ód? in code page 437
  Envelope e;
  e.utf8File = true;
  e.address = {lodz, "", "", "", sodz, "Pat", "", zodz};
  std::vector<runtime::TextLine> fileLines;
  const std::string job = JobFor(e, &fileLines);
  ASSERT_EQ(fileLines.size(), 8u);
  EXPECT_EQ(fileLines[0].text, glyphs);
  EXPECT_EQ(fileLines[4].text, glyphs);
  EXPECT_EQ(fileLines[7].text, glyphs);
  ExpectLinesWhereTheJobPutsThem(e, PdfFile(EnvelopePdf(job, 1, EnvelopeOf(e.type), fileLines)));

  // Lines of another file: a line is taken only where it has the job's glyphs, and
  // each once.
  const std::vector<runtime::TextLine> other = {{"Nobody", {}, {}}, {glyphs, {}, zodz}};
  const auto pages = PdfFile(EnvelopePdf(job, 1, EnvelopeOf(e.type), other)).Words();
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> words;
  for (const PdfFile::Word& w : pages[0]) words.push_back(w.text);
  const std::string shown =
      "?\xC3\xB3"
      "d?";
  EXPECT_EQ(words, (std::vector<std::string>{zodz, shown, "Pat", shown}));
}

// A line of the job may come in pieces, apart at its control bytes (transparent data,
// drawn as their glyphs) or cut at the page's edge: each piece takes its own part of
// the file's line.
TEST(EnvelopePdf, PiecesOfALineTakeTheirPartOfTheFilesLine) {
  const std::string l = "\xC5\x82";  // ł
  auto pdfOf = [](const Envelope& e) {
    std::vector<runtime::TextLine> fileLines;
    const std::string job = JobFor(e, &fileLines);
    return EnvelopePdf(job, 1, EnvelopeOf(e.type), fileLines);
  };
  Envelope e;
  e.utf8File = true;
  e.address = {
      "\xC5\x81\x0c\xC3\xB3"
      "d\xC5\xBA",  // Ł, a form feed, ódź
      "",
      "",
      "",
      "Pat",
      "\xC5\xBB" + std::string(5000, 'w') + l,
      "",
      ""};
  Envelope whole = e;
  whole.address[5] = "\xC5\xBB" + std::string(1 << 16, 'w') + l;
  const std::string cut = pdfOf(e);
  EXPECT_EQ(pdfOf(whole), cut) << "both are cut where the page ends";
  const auto pages = PdfFile(cut).Words();
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> words;
  for (const PdfFile::Word& w : pages[0]) words.push_back(w.text);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0],
            "\xC5\x81\u2640\xC3\xB3"
            "d\xC5\xBA");  // Ł♀ódź
  EXPECT_EQ(words[2].substr(0, 12),
            "\xC5\xBB"
            "wwwwwwwwww")
      << "Ż, not ?";
}

// A character the typeface lacks comes from fontconfig's fallback and is named once
// for the end of the run, however often it is drawn.
TEST(EnvelopePdf, ACharacterTheTypefaceLacksIsNamedOnce) {
  Envelope e;
  e.utf8File = true;
  e.address = {"Li \xE4\xB8\xAD",
               "",
               "",
               "",
               "\xE4\xB8\xAD \xC5\x81\xC3\xB3"
               "d\xC5\xBA",
               "",
               "",
               ""};
  std::vector<runtime::TextLine> fileLines;
  const std::string job = JobFor(e, &fileLines);
  for (int n = 0; n < 2; ++n) {
    const PdfFile pdf(EnvelopePdf(job, 1, EnvelopeOf(e.type), fileLines));
    EXPECT_NE(pdf.Run("pdftotext")
                  .find("\xC5\x81\xC3\xB3"
                        "d\xC5\xBA"),
              std::string::npos);
  }
  int named = 0;
  for (const std::string& line : FontFallbacks()) {
    EXPECT_EQ(line.find("U+0141"), std::string::npos) << "Liberation has \xC5\x81";
    if (line.find("(U+4E2D)") == std::string::npos) continue;
    ++named;
    EXPECT_EQ(line.rfind("Liberation Sans has no \"\xE4\xB8\xAD\" (U+4E2D): ", 0), 0u) << line;
  }
  EXPECT_EQ(named, 1);
}

TEST(EnvelopePdf, CopiesOfTheJobBecomePages) {
  for (const char* copies : {"1", "3"}) {
    SCOPED_TRACE(std::string("copies ") + copies);
    Envelope e;
    e.copies = copies;
    const std::string job = JobFor(e);
    const int n = PageOfJob(job).copies;
    EXPECT_EQ(n, std::atoi(copies));
    const PdfFile pdf(EnvelopePdf(job, n, EnvelopeOf(1)));
    EXPECT_EQ(pdf.Info().at("Pages"), copies);
    const auto pages = pdf.Words();
    ASSERT_EQ(pages.size(), static_cast<size_t>(n));
    for (int page = 0; page < n; ++page) ExpectLinesWhereTheJobPutsThem(e, pdf, page);
  }
}

TEST(EnvelopePdf, TheMailingBlockIsBoldTheReturnBlockIsNot) {
  struct Case {
    const char* what;
    std::vector<std::string> address;
    std::vector<std::string> fonts;
  } cases[] = {
      {"return block only", {"Ann", "1 Elm St", "", "", "", "", "", ""}, {"LiberationSans"}},
      {"mailing block only", {"", "", "", "", "Bob", "", "", "Town"}, {"LiberationSans-Bold"}},
  };
  for (const Case& c : cases) {
    Envelope e;
    e.address = c.address;
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
    std::vector<std::string> names;
    for (const PdfFile::Font& font : pdf.Fonts()) names.push_back(font.name);
    EXPECT_EQ(names, c.fonts) << c.what;
  }
}

// With kerning a pair such as AV sits closer than its letters' own widths: each word
// here must be exactly as wide as its letters alone.
TEST(EnvelopePdf, GlyphsAdvanceByTheirOwnWidths) {
  for (const std::string& face : {kUnivers, kCgTimes}) {
    Envelope e;
    e.typeface = face;
    e.address = {"AAAAAA", "VVVVVV", "AVAVAV", "", "TTTTTT", "oooooo", "ToToTo", ""};
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
    std::map<std::string, double> width;
    const auto pages = pdf.Words();
    ASSERT_EQ(pages.size(), 1u);
    for (const PdfFile::Word& w : pages[0]) width[w.text] = w.xMax - w.xMin;
    ASSERT_EQ(width.size(), 6u) << face;
    EXPECT_NEAR(width["AVAVAV"], (width["AAAAAA"] + width["VVVVVV"]) / 2, 0.05) << face;
    EXPECT_NEAR(width["ToToTo"], (width["TTTTTT"] + width["oooooo"]) / 2, 0.05) << face;
  }
}

// A line of plain ASCII is set from the glyphs its characters get alone; a line with any
// other character is laid out whole. The same words stand in the same places either way.
TEST(EnvelopePdf, PlainLinesAreSetAsWholeLinesAre) {
  for (const std::string& face : {kUnivers, kCgTimes}) {
    SCOPED_TRACE(face);
    Envelope e;
    e.typeface = face;
    e.address = {"Pat Sender",
                 "1 Home Row",
                 "",
                 "",
                 "Springfield, IL 62704 -- AVAT",
                 "Springfield, IL 62704 -- AVAT \xAB",
                 "",
                 ""};  // CP437 0xAB: one half
    const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
    const auto pages = pdf.Words();
    ASSERT_EQ(pages.size(), 1u);
    std::map<std::string, std::vector<PdfFile::Word>> seen;
    for (const PdfFile::Word& w : pages[0]) seen[w.text].push_back(w);
    ASSERT_EQ(seen["\xC2\xBD"].size(), 1u) << "the half, in the line laid out whole";
    for (const char* word : {"Springfield,", "IL", "62704", "--", "AVAT"}) {
      SCOPED_TRACE(word);
      ASSERT_EQ(seen[word].size(), 2u);
      EXPECT_NEAR(seen[word][0].xMin, seen[word][1].xMin, 0.01);
      EXPECT_NEAR(seen[word][0].xMax, seen[word][1].xMax, 0.01);
    }
  }
}

// cairo writes the numbers of the PDF through the program's snprintf: the same
// characters and counts as glibc's for every value, precision and buffer size.
TEST(EnvelopePdf, NumbersAreWrittenAsGlibcWritesThem) {
  const double values[] = {0.0,   -0.0, 0.1,      272.46484375, -159.89453125, 1.0,
                           0.125, 2.5,  0.0005,   1e-7,         1e15 + 0.5,    123456789.987654321,
                           684,   1e39, -3.0e-300};
  auto glibc = [](char* out, size_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(out, size, format, ap);
    va_end(ap);
    return n;
  };
  for (const double v : values) {
    for (const size_t size : {size_t{64}, size_t{4}, size_t{1}}) {
      SCOPED_TRACE(std::to_string(v) + " in " + std::to_string(size));
      char mine[64], theirs[64];
      std::memset(mine, 'x', sizeof mine);
      std::memset(theirs, 'x', sizeof theirs);
      EXPECT_EQ(__snprintf_chk(mine, size, 1, sizeof mine, "%f", v), glibc(theirs, size, "%f", v));
      EXPECT_EQ(std::string(mine, sizeof mine), std::string(theirs, sizeof theirs));
      EXPECT_EQ(__snprintf_chk(mine, size, 1, sizeof mine, "%.18f", v),
                glibc(theirs, size, "%.18f", v));
      EXPECT_EQ(std::string(mine, sizeof mine), std::string(theirs, sizeof theirs));
      for (int precision : {0, 3, 17}) {
        EXPECT_EQ(__snprintf_chk(mine, size, 1, sizeof mine, "%.*f", precision, v),
                  glibc(theirs, size, "%.*f", precision, v));
        EXPECT_EQ(std::string(mine, sizeof mine), std::string(theirs, sizeof theirs));
      }
    }
  }
  // Other formats and values are glibc's own.
  char mine[64], theirs[64];
  EXPECT_EQ(__snprintf_chk(mine, sizeof mine, 1, sizeof mine, "%f", NAN),
            glibc(theirs, sizeof theirs, "%f", NAN));
  EXPECT_STREQ(mine, theirs);
  EXPECT_EQ(__snprintf_chk(mine, sizeof mine, 1, sizeof mine, "%g %d", 272.5, 7),
            glibc(theirs, sizeof theirs, "%g %d", 272.5, 7));
  EXPECT_STREQ(mine, theirs);
}

// Control bytes in address lines print as their glyphs, as the screen shows them: a
// form feed ends no page, an escape starts no command.
TEST(EnvelopePdf, ControlBytesInALineAreDrawnAsTheirGlyphs) {
  Envelope e;
  e.address[0] =
      "Ann\x0c"
      "Form";
  e.address[5] = "\x1b&l999X Bob";
  const PdfFile pdf(EnvelopePdf(JobFor(e), 1, EnvelopeOf(e.type)));
  const auto pages = pdf.Words();
  ASSERT_EQ(pages.size(), 1u) << "no second sheet, no copies";
  std::vector<std::string> words;
  for (const PdfFile::Word& w : pages[0]) words.push_back(w.text);
  for (const char* word : {"Ann\u2640Form", "\u2190&l999X", "Bob", "Springfield", "1"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

// A line far longer than the envelope is drawn up to the page's edge only: a line of a
// million characters gives the PDF of one cut to a few thousand.
TEST(EnvelopePdf, AVeryLongLineIsCutAtThePagesEdge) {
  Envelope cut, whole;
  cut.address[5] = std::string(5000, 'W');
  whole.address[5] = std::string(1 << 20, 'W');
  EXPECT_EQ(EnvelopePdf(JobFor(whole), 1, EnvelopeOf(1)),
            EnvelopePdf(JobFor(cut), 1, EnvelopeOf(1)));
  Envelope shorter;
  shorter.address[5] = std::string(20, 'W');
  EXPECT_NE(EnvelopePdf(JobFor(shorter), 1, EnvelopeOf(1)),
            EnvelopePdf(JobFor(cut), 1, EnvelopeOf(1)))
      << "the cut one reaches further than twenty letters";
}

TEST(EnvelopePdf, SameJobSameBytes) {
  const std::string job = JobFor(Envelope{});
  const std::string first = EnvelopePdf(job, 2, EnvelopeOf(1));
  EXPECT_EQ(EnvelopePdf(job, 2, EnvelopeOf(1)), first);
  const PdfFile pdf(first);
  EXPECT_EQ(pdf.Info().at("CreationDate"), "Sat Jan  1 00:00:00 2000 UTC");
}

TEST(EnvelopePdf, PageCountsOutOfRangeAreRefused) {
  const std::string job = JobFor(Envelope{});
  for (int pages : {0, -1, 32768})
    EXPECT_THROW(EnvelopePdf(job, pages, EnvelopeOf(1)), std::runtime_error);
}

// A job the reader cannot make sense of still gives a page: the envelope, blank.
TEST(EnvelopePdf, AnyBytesGiveAPage) {
  const PdfFile pdf(EnvelopePdf(std::string("\x1b*b99W\x1b\x1b&", 10), 1, EnvelopeOf(4)));
  EXPECT_EQ(pdf.Info().at("Page size"), "623.622 x 311.811 pts");
  EXPECT_TRUE(pdf.Words().at(0).empty());
}

// Each in a process of its own, started afresh, so that fontconfig reads its
// configuration anew: gtest's death tests in the "threadsafe" style start the test
// binary again.
class EnvelopePdfProcess : public ::testing::Test {
 protected:
  EnvelopePdfProcess() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The test started again in the child finds the parent's directory in the environment.
    if (const char* inherited = std::getenv(kDirVariable)) {
      dir_ = inherited;
    } else {
      own_.emplace();
      dir_ = own_->path();
      setenv(kDirVariable, dir_.c_str(), 1);
    }
  }
  ~EnvelopePdfProcess() override {
    if (own_) unsetenv(kDirVariable);
  }

  // Writes the PDF of `job` to child.pdf and exits with 0, or prints the error and exits
  // with 3.
  [[noreturn]] void WritePdf(const std::string& job) const {
    try {
      const std::string pdf = EnvelopePdf(job, 1, EnvelopeOf(1));
      std::FILE* f = std::fopen((dir_ / "child.pdf").c_str(), "wb");
      if (f == nullptr || std::fwrite(pdf.data(), 1, pdf.size(), f) != pdf.size()) std::_Exit(2);
      std::fclose(f);
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::_Exit(3);
    }
    std::_Exit(0);
  }

  static constexpr const char* kDirVariable = "QUAMO_PDF_TEST_DIR";
  std::filesystem::path dir_;
  std::optional<test::TempDir> own_;
};

TEST_F(EnvelopePdfProcess, AnotherProcessGivesTheSameBytes) {
  const std::string job = JobFor(Envelope{});
  EXPECT_EXIT(WritePdf(job), ::testing::ExitedWithCode(0), "");
  ASSERT_TRUE(own_->Exists("child.pdf"));
  EXPECT_EQ(own_->Read("child.pdf"), EnvelopePdf(job, 1, EnvelopeOf(1)));
}

// Where fontconfig has no Liberation fonts it offers another face, or none; the PDF is
// refused with the font and its package named rather than drawn in a face not asked for.
TEST_F(EnvelopePdfProcess, MissingFontsAreNamed) {
  struct Case {
    const char* what;
    std::string dirs;
  } cases[] = {
      {"no fonts at all", "<dir>" + (dir_ / "none").string() + "</dir>"},
      // fontconfig then offers DejaVu Sans for every name, where it is installed.
      {"DejaVu only", "<dir>/usr/share/fonts/truetype/dejavu</dir>"},
  };
  const std::string job = JobFor(Envelope{});
  const char* before = std::getenv("FONTCONFIG_FILE");
  const std::string saved = before ? before : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path conf = dir_ / (std::string(c.what) + ".conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>" << c.dirs << "<cachedir>"
                        << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    EXPECT_EXIT(WritePdf(job), ::testing::ExitedWithCode(3), "Liberation Sans.*fonts-liberation2");
  }
  if (before)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");
  EXPECT_FALSE(own_->Exists("child.pdf"));
}

}  // namespace
}  // namespace quamo::print::pdf
