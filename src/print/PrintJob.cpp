#include "print/PrintJob.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>

#include "print/Envelopes.h"
#include "print/barcode/Postnet.h"
#include "print/pcl/Pcl.h"
#include "runtime/Errors.h"
#include "runtime/Numbers.h"
#include "runtime/Step.h"
#include "runtime/TextFile.h"

namespace quamo::print {

namespace {

constexpr const char* kModule = "PRINT";

const std::string kCrLf = "\r\n";

// Every piece is one step, sent the moment it is computed.
void Send(runtime::OutputChannel& out, const char* place, const std::string& bytes) {
  runtime::Send(out, kModule, place, bytes);
}

// Inches to decipoints, in single precision as the positions are laid down.
float Decipoints(float inches) {
  return inches * 720.0f;
}

// The single-precision value of `value`; beyond the float range an infinity
// rather than an undefined conversion.
float ToSingle(double value) {
  if (value > FLT_MAX) return INFINITY;
  if (value < -FLT_MAX) return -INFINITY;
  return static_cast<float>(value);
}

bool StartsWithDigit(const std::string& text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

template <typename T>
std::string Shifted(T decipoints, int by) {
  if (by == 0) return runtime::NumberText(decipoints);
  const T moved = decipoints + static_cast<T>(by);
  return runtime::NumberText(moved < 0 ? T(0) : moved);
}

// The horizontal move to `position` (inches) before each line of an address block.
std::string MoveAcross(float position, int shiftRight) {
  return pcl::HorizontalPosition(Shifted(Decipoints(position), shiftRight));
}

void SendLine(runtime::OutputChannel& out, const std::string& move, const std::string& line) {
  Send(out, "PrintAddressBlock move", move);
  Send(out, "PrintAddressBlock line", pcl::PrintedText(line) + kCrLf);
}

// The job, each address block written by `block` at its position.
void WriteJob(const PrintSettings& s, runtime::OutputChannel& o,
              const std::function<void(float position)>& block);

}  // namespace

float LineSpacing(const std::string& pointSize) {
  float size = ToSingle(runtime::NumericValue(pointSize));
  // An empty, zero, negative or unreadable size would divide by zero or move the
  // paper backwards: such a size keeps six lines per inch.
  constexpr float kSixLinesPerInch = 8.0f;
  if (!(size > 0.0f)) return kSixLinesPerInch;
  float linesPerInch = 72.0f / size;
  float index = 48.0f / linesPerInch;
  if (!std::isfinite(index)) return kSixLinesPerInch;
  return index;
}

std::string ShiftedPosition(float decipoints, int by) {
  return Shifted(decipoints, by);
}

std::string ShiftedPosition(double decipoints, int by) {
  return Shifted(decipoints, by);
}

void PrintAddressBlock(runtime::FileSystem& files, runtime::OutputChannel& out, float position,
                       const std::string& addressFileName, int shiftRight) {
  // Read as the editor reads it, so that a UTF-8 file prints its code-page-437 glyphs.
  const runtime::TextFile file = runtime::ReadTextFile(
      files, addressFileName,
      {kModule, "PrintAddressBlock open", "PrintAddressBlock read", "PrintAddressBlock close"});
  const std::string move = MoveAcross(position, shiftRight);
  // The file has eight lines once the editor has saved it; a shorter one ends the
  // reading with "Input past end of file".
  size_t next = 0;
  auto readLine = [&] {
    return runtime::Step(kModule, "PrintAddressBlock read", [&] {
      if (next >= file.lines.size()) throw runtime::ProgramError(runtime::code::kInputPastEnd);
      return file.lines[next++].text;
    });
  };
  auto printLine = [&](const std::string& line) { SendLine(out, move, line); };
  const bool returnBlock = position <= 3.0f;
  for (int number = 1; number <= 4; ++number) {
    std::string line = readLine();
    if (returnBlock) printLine(line);
  }
  if (!returnBlock)
    for (int number = 5; number <= 8; ++number) printLine(readLine());
}

void PrintEnvelope(runtime::FileSystem& files, const PrintSettings& settings) {
  std::unique_ptr<runtime::OutputChannel> out = runtime::Step(kModule, "PrintEnvelope open", [&] {
    return files.OpenOutput(settings.outputDevice, runtime::OutputMode::Truncate);
  });
  WriteEnvelopeJob(files, settings, *out);
  runtime::Step(kModule, "PrintEnvelope close", [&] { out->Close(); });
}

void WriteEnvelopeJob(runtime::FileSystem& files, const PrintSettings& settings,
                      runtime::OutputChannel& out) {
  WriteJob(settings, out, [&](float position) {
    PrintAddressBlock(files, out, position, settings.addressFileName, settings.shift.right);
  });
}

void WriteEnvelopeJob(const PrintSettings& settings, const BlockLines& returnLines,
                      const BlockLines& mailingLines, runtime::OutputChannel& out) {
  WriteJob(settings, out, [&](float position) {
    const std::string move = MoveAcross(position, settings.shift.right);
    for (const std::string& line : position <= 3.0f ? returnLines : mailingLines)
      SendLine(out, move, line);
  });
}

namespace {

void WriteJob(const PrintSettings& s, runtime::OutputChannel& o,
              const std::function<void(float position)>& block) {
  using runtime::NumberText;
  using runtime::NumericValue;
  const char* place = "PrintEnvelope";

  Send(o, place, pcl::Reset() + kCrLf);
  Send(o, place, pcl::Orientation(1) + kCrLf);
  Send(o, place, pcl::SymbolSetPc8());
  Send(
      o, place,
      pcl::FixedFont(s.typeface == "UNIVERSE" ? pcl::typeface::kUnivers : pcl::typeface::kCgTimes) +
          kCrLf);
  if (NumericValue(s.copies) > 1) Send(o, place, pcl::Copies(s.copies) + kCrLf);
  Send(o, place, pcl::PaperSource(pcl::source::kManualEnvelope) + kCrLf);
  const Envelope& envelope = runtime::Step(
      kModule, place, [&]() -> const Envelope& { return EnvelopeOf(s.envelopeType); });
  const EnvelopeLayout& layout = envelope.layout;
  // The folded card selects no page size: the manual feed is asked for a second time.
  Send(o, place,
       (envelope.pageSizeCode ? pcl::PageSizeCommand(envelope.pageSizeCode)
                              : pcl::PaperSource(pcl::source::kManualEnvelope)) +
           kCrLf);

  if (StartsWithDigit(s.barcode)) {
    // Formed in double precision from the single-precision mailingTop, as the
    // printed figure depends on it: 2061.999931335449 for type 1 at 16 points.
    double barcodeTop = static_cast<double>(layout.mailingTop) * 720.0 -
                        (NumericValue(s.mailingPointSize) + 1.0) * 10.0;
    Send(o, place, pcl::VerticalPosition(Shifted(barcodeTop, s.shift.down)));
    Send(o, place, MoveAcross(layout.mailingLeft, s.shift.right));
    barcode::DrawPostnetBarcode(o, s.barcode);
  }

  Send(o, place, pcl::FontHeight(s.returnPointSize));
  Send(o, place, pcl::LineSpacing(NumberText(LineSpacing(s.returnPointSize))));
  Send(o, place, pcl::StrokeWeight(0));
  Send(o, place, pcl::VerticalPosition(Shifted(Decipoints(layout.returnTop), s.shift.down)));
  block(layout.returnLeft);

  Send(o, place, pcl::FontHeight(s.mailingPointSize));
  Send(o, place, pcl::LineSpacing(NumberText(LineSpacing(s.mailingPointSize))));
  Send(o, place, pcl::StrokeWeight(2));
  Send(o, place, pcl::VerticalPosition(Shifted(Decipoints(layout.mailingTop), s.shift.down)));
  block(layout.mailingLeft);

  Send(o, place, pcl::PaperSource(pcl::source::kEject) + kCrLf);
  Send(o, place, pcl::Reset() + kCrLf);
}

}  // namespace

}  // namespace quamo::print
