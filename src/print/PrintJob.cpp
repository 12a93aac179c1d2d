#include "print/PrintJob.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>

#include "print/barcode/Postnet.h"
#include "runtime/Errors.h"
#include "runtime/Numbers.h"
#include "runtime/Step.h"
#include "runtime/TextFile.h"

namespace quamo::print {

namespace {

constexpr const char* kModule = "PRINT";

// The escape that starts every PCL command.
const std::string kPclEsc = "\x1b";
const std::string kCrLf = "\r\n";

// Every piece is one step, sent the moment it is computed.
void Send(runtime::OutputChannel& out, const char* place, const std::string& bytes) {
  runtime::Send(out, kModule, place, bytes);
}

const EnvelopeLayout kLayouts[] = {
    {"\x1b&l91A", 1.0f, 0.125f, 3.1f, 3.1f},      // COM #10, on the C5 page size
    {"\x1b&l81A", 0.125f, 1.0f, 1.7f, 4.2f},      // COM #9, Commercial 10
    {"\x1b&l81A", 0.125f, 2.25f, 1.625f, 4.75f},  // COM #7
    {"\x1b&l90A", 0.125f, 0.125f, 1.75f, 3.5f},   // DL
    {"\x1b&l81A", 0.125f, 2.95f, 1.7f, 5.1f},     // BILL
    {"\x1b&l3H", 1.5f, 2.5f, 4.25f, 5.75f},       // ONE FOLD: manual feed again, no page size
};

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

// The horizontal move to `position` (inches) before each line of an address block.
std::string MoveAcross(float position) {
  return kPclEsc + "&a" + runtime::NumberText(Decipoints(position)) + "H";
}

void SendLine(runtime::OutputChannel& out, const std::string& move, const std::string& line) {
  Send(out, "PrintAddressBlock move", move);
  Send(out, "PrintAddressBlock line", line + kCrLf);
}

// The job, each address block written by `block` at its position.
void WriteJob(const PrintSettings& s, runtime::OutputChannel& o,
              const std::function<void(float position)>& block);

}  // namespace

const EnvelopeLayout& LayoutOf(int16_t envelopeType) {
  if (envelopeType < 1 || envelopeType > 6)
    throw runtime::ProgramError(runtime::code::kSubscriptOutOfRange);
  return kLayouts[envelopeType - 1];
}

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

void PrintAddressBlock(runtime::FileSystem& files, runtime::OutputChannel& out, float position,
                       const std::string& addressFileName) {
  // Read as the editor reads it, so that a UTF-8 file prints its code-page-437 glyphs.
  const runtime::TextFile file = runtime::ReadTextFile(
      files, addressFileName,
      {kModule, "PrintAddressBlock open", "PrintAddressBlock read", "PrintAddressBlock close"});
  const std::string move = MoveAcross(position);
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
    PrintAddressBlock(files, out, position, settings.addressFileName);
  });
}

void WriteEnvelopeJob(const PrintSettings& settings, const BlockLines& returnLines,
                      const BlockLines& mailingLines, runtime::OutputChannel& out) {
  WriteJob(settings, out, [&](float position) {
    const std::string move = MoveAcross(position);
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

  Send(o, place, kPclEsc + "E" + kCrLf);
  Send(o, place, kPclEsc + "&l1O" + kCrLf);
  Send(o, place, kPclEsc + "(10U");
  Send(o, place,
       kPclEsc + (s.typeface == "UNIVERSE" ? "(s1p1d12v0s3b4148T" : "(s1p1d12v0s3b4101T") + kCrLf);
  if (NumericValue(s.copies) > 1) Send(o, place, kPclEsc + "&l" + s.copies + "X" + kCrLf);
  Send(o, place, kPclEsc + "&l3H" + kCrLf);
  const EnvelopeLayout& layout = runtime::Step(
      kModule, place, [&]() -> const EnvelopeLayout& { return LayoutOf(s.envelopeType); });
  Send(o, place, layout.pageSizeCommand + kCrLf);

  if (StartsWithDigit(s.barcode)) {
    // Formed in double precision from the single-precision mailingTop, as the
    // printed figure depends on it: 2061.999931335449 for type 1 at 16 points.
    double barcodeTop = static_cast<double>(layout.mailingTop) * 720.0 -
                        (NumericValue(s.mailingPointSize) + 1.0) * 10.0;
    Send(o, place, kPclEsc + "&a" + NumberText(barcodeTop) + "V");
    Send(o, place, kPclEsc + "&a" + NumberText(Decipoints(layout.mailingLeft)) + "H");
    barcode::DrawPostnetBarcode(o, s.barcode);
  }

  Send(o, place, kPclEsc + "(s" + s.returnPointSize + "V");
  Send(o, place, kPclEsc + "&l" + NumberText(LineSpacing(s.returnPointSize)) + "C");
  Send(o, place, kPclEsc + "(s0B");
  Send(o, place, kPclEsc + "&a" + NumberText(Decipoints(layout.returnTop)) + "V");
  block(layout.returnLeft);

  Send(o, place, kPclEsc + "(s" + s.mailingPointSize + "V");
  Send(o, place, kPclEsc + "&l" + NumberText(LineSpacing(s.mailingPointSize)) + "C");
  Send(o, place, kPclEsc + "(s2B");
  Send(o, place, kPclEsc + "&a" + NumberText(Decipoints(layout.mailingTop)) + "V");
  block(layout.mailingLeft);

  Send(o, place, kPclEsc + "&l0H" + kCrLf);
  Send(o, place, kPclEsc + "E" + kCrLf);
}

}  // namespace

}  // namespace quamo::print
