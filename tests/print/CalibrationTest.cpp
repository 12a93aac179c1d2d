// The calibration envelope as a printer gets it (the PDF made from its PCL job, checked
// with poppler's own tools): the marks 1 in from the envelope's left and top edges,
// moved by the port's shift, and the text saying how to read them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "print/Calibration.h"
#include "print/Envelopes.h"
#include "print/pdf/EnvelopePdf.h"
#include "support/GrayImage.h"
#include "support/Seams.h"

namespace quamo::print {
namespace {

struct Collect : runtime::OutputChannel {
  void Write(std::string_view piece) override { bytes.append(piece); }
  void Close() override {}
  std::string bytes;
};

std::string Shell(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << ":\n" << out;
  return out;
}

// The envelope at 300 dpi in grey.
test::GrayImage Render(const test::TempDir& dir, const std::string& pdf) {
  dir.Write("cal.pdf", pdf);
  Shell("pdftoppm -r 300 -gray -singlefile '" + (dir / "cal.pdf").string() + "' '" +
        (dir / "cal").string() + "'");
  return test::ParsePgm(dir.Read("cal.pgm"));
}

// The middle of the ink along a line of pixels (`count` of them, `ink(i)` each), in
// pixels; -1 when there is none.
template <typename F>
double MiddleOfInk(int count, F ink) {
  double sum = 0, weighted = 0;
  for (int i = 0; i < count; ++i) {
    const double k = ink(i);
    if (k < 0.02) continue;
    sum += k;
    weighted += k * (i + 0.5);
  }
  return sum > 0 ? weighted / sum : -1;
}

TEST(Calibration, MarksLieOneInchFromTheEdgesAfterTheShift) {
  test::TempDir dir;
  struct Shift {
    int right, down;
  };
  for (int16_t type = 1; type <= 6; ++type) {
    for (Shift shift : {Shift{0, 0}, Shift{57, -43}, Shift{-72, 36}}) {
      SCOPED_TRACE("envelope type " + std::to_string(type) + ", shift " +
                   std::to_string(shift.right) + " " + std::to_string(shift.down));
      PrintSettings s;
      s.envelopeType = type;
      s.outputDevice = "LPT1";
      s.shift = {shift.right, shift.down, "as written"};
      Collect job;
      WriteCalibrationJob(s, job);
      const Envelope& envelope = EnvelopeOf(type);
      const test::GrayImage image = Render(dir, pdf::EnvelopePdf(job.bytes, 1, envelope));
      ASSERT_NEAR(image.width, envelope.widthIn * 300, 1.0);
      // 1 in plus the shift, in pixels at 300 dpi; half a point is about 2 pixels.
      const double left = 300 * (1 + shift.right / 720.0);
      const double top = 300 * (1 + shift.down / 720.0);
      constexpr double kHalfPoint = 300 / 144.0;
      // The upright mark, on a row below the level one; the level one, on a column
      // right of the upright one. Each is looked for only left of the text.
      const int row = static_cast<int>(top + 0.3 * 300);
      const int column = static_cast<int>(left + 0.3 * 300);
      const double upright =
          MiddleOfInk(static_cast<int>(1.6 * 300), [&](int x) { return image.Ink(x, row); });
      const double level = MiddleOfInk(image.height, [&](int y) { return image.Ink(column, y); });
      EXPECT_NEAR(upright, left, kHalfPoint);
      EXPECT_NEAR(level, top, kHalfPoint);
      const std::string text = Shell("pdftotext '" + (dir / "cal.pdf").string() + "' -");
      EXPECT_NE(text.find(std::string("quamo calibration: ") + envelope.menuName +
                          " envelope on LPT1, shift as written"),
                std::string::npos)
          << text;
      EXPECT_NE(text.find("1 in from the envelope's edge"), std::string::npos) << text;
    }
  }
}

// Without a shift the text says so; the port it names is the job's.
TEST(Calibration, TheTextNamesThePortAndTheShift) {
  PrintSettings s;
  s.outputDevice = "LPT2";
  const std::vector<std::string> lines = CalibrationText(s);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "quamo calibration: COM #10 envelope on LPT2, shift none");
  EXPECT_NE(lines[3].find("LPT2.shift"), std::string::npos);
  s.shift = {1, 2, "1mm\t2mm"};
  EXPECT_EQ(CalibrationText(s)[0], "quamo calibration: COM #10 envelope on LPT2, shift 1mm 2mm");
}

// Every position and size the job sends is a whole number of decipoints, never the last
// bits of the arithmetic (" 71.99999999999999 " for 72).
TEST(Calibration, ItsNumbersAreShort) {
  const std::regex number("\x1b[&*][ac] *(-?[0-9.]+) *[HV]");
  for (int16_t type = 1; type <= 6; ++type) {
    for (int right : {0, 57, -72}) {
      SCOPED_TRACE("envelope type " + std::to_string(type) + ", shift " + std::to_string(right));
      PrintSettings s;
      s.envelopeType = type;
      s.shift = {right, -right / 2, "as written"};
      Collect job;
      WriteCalibrationJob(s, job);
      int numbers = 0;
      for (std::sregex_iterator it(job.bytes.begin(), job.bytes.end(), number), end; it != end;
           ++it, ++numbers) {
        const std::string value = (*it)[1];
        EXPECT_EQ(value.find('.'), std::string::npos) << value;
      }
      EXPECT_GE(numbers, 14);  // two marks of four numbers, five lines of two
    }
  }
}

}  // namespace
}  // namespace quamo::print
