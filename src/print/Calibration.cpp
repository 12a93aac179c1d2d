#include "print/Calibration.h"

#include <cmath>

#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/pcl/Pcl.h"
#include "runtime/Numbers.h"
#include "runtime/Step.h"

namespace quamo::print {

namespace {

constexpr const char* kModule = "CALIBRATE";
constexpr const char* kCrLf = "\r\n";

// The point (H 0, V 0) of a LaserJet's landscape page, in inches from its top left.
constexpr double kLeftOffset = 0.2;
constexpr double kTopMargin = 0.5;

// Where the marks and the text lie on the envelope, in inches from its top left: the
// upright mark crosses the level one at (1 in, 1 in). They keep clear of the parts of
// each envelope's page that a printer cannot reach (the #10's C5 page begins 0.48 in
// right of the envelope's left edge).
constexpr double kUprightTop = 0.6, kUprightBottom = 1.5;
constexpr double kLevelLeft = 0.75, kLevelRight = 1.5;
constexpr double kTextLeft = 1.75, kTextTop = 0.8, kTextStep = 0.18;
constexpr const char* kTextPoints = "9";

// Inches as whole decipoints (1/720 in, finer than a ruler reads), plus `by` decipoints,
// so that the arithmetic's last bits (71.99999999999999 for 72) never reach the printer as
// a long fraction.
double Decipoints(double inches, int by = 0) {
  return std::round(inches * pcl::kDecipointsPerInch + by);
}

void Send(runtime::OutputChannel& out, const std::string& bytes) {
  runtime::Send(out, kModule, "WriteCalibrationJob", bytes);
}

}  // namespace

std::vector<std::string> CalibrationText(const PrintSettings& s) {
  const Envelope& envelope = EnvelopeOf(s.envelopeType);
  const std::string& port = s.outputDevice;
  std::string shift = s.shift.text.empty() ? "none" : s.shift.text;
  for (char& c : shift)
    if (c == '\t') c = ' ';  // the text goes to the printer: no control codes
  return {
      "quamo calibration: " + std::string(envelope.menuName) + " envelope on " + port + ", shift " +
          shift,
      "Each thin line should lie exactly 1 in from the envelope's edge:",
      "the upright one from the left edge, the level one from the top.",
      "Measure each; where it lies at D, add 1 in - D to " + port + ".shift",
      "(RIGHT DOWN, in quamo.conf), then print this envelope again.",
  };
}

void WriteCalibrationJob(const PrintSettings& s, runtime::OutputChannel& out) {
  const Envelope& envelope =
      runtime::Step(kModule, "WriteCalibrationJob",
                    [&]() -> const Envelope& { return EnvelopeOf(s.envelopeType); });
  const FeedOffset feed = FeedOffsetOf(envelope);
  // A point of the envelope as the job's cursor position, in decipoints, with the shift.
  auto across = [&](double x) {
    return pcl::HorizontalPosition(
        ShiftedPosition(Decipoints(x - feed.dxIn - kLeftOffset, s.shift.right), 0));
  };
  auto down = [&](double y) {
    return pcl::VerticalPosition(
        ShiftedPosition(Decipoints(y - feed.dyIn - kTopMargin, s.shift.down), 0));
  };
  auto size = [](double inches) { return runtime::NumberText(Decipoints(inches)); };
  auto mark = [&](double left, double top, double width, double height) {
    Send(out, across(left) + down(top) + pcl::RectangleWidth(size(width)) +
                  pcl::RectangleHeight(size(height)) + pcl::FillRectangle());
  };

  Send(out, pcl::Reset() + kCrLf);
  Send(out, pcl::Orientation(1) + kCrLf);
  Send(out, pcl::SymbolSetPc8());
  Send(out, pcl::FixedFont(pcl::typeface::kUnivers) + kCrLf);
  Send(out, pcl::PaperSource(pcl::source::kManualEnvelope) + kCrLf);
  Send(out, (envelope.pageSizeCode ? pcl::PageSizeCommand(envelope.pageSizeCode)
                                   : pcl::PaperSource(pcl::source::kManualEnvelope)) +
                kCrLf);
  constexpr double half = kCalibrationMarkThickness / 2;
  constexpr double at = kCalibrationMarkInches;
  mark(at - half, kUprightTop, kCalibrationMarkThickness, kUprightBottom - kUprightTop);
  mark(kLevelLeft, at - half, kLevelRight - kLevelLeft, kCalibrationMarkThickness);

  Send(out, pcl::FontHeight(kTextPoints) + pcl::StrokeWeight(0));
  double y = kTextTop;
  for (const std::string& line : CalibrationText(s)) {
    Send(out, down(y) + across(kTextLeft) + line + kCrLf);
    y += kTextStep;
  }
  Send(out, pcl::PaperSource(pcl::source::kEject) + kCrLf);
  Send(out, pcl::Reset() + kCrLf);
}

}  // namespace quamo::print
