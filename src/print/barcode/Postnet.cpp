#include "print/barcode/Postnet.h"

#include <string_view>

#include "print/barcode/ZipCode.h"
#include "runtime/Step.h"

namespace quamo::print::barcode {

namespace {

constexpr const char* kModule = "BARCODE";

// Each command with its literal is one step.
void Send(runtime::OutputChannel& out, const char* place, std::string_view bytes) {
  runtime::Send(out, kModule, place, bytes);
}

// Bars of each digit, first to last; F tall, H short.
constexpr const char* kDigitBars[10] = {
    "FFHHH", "HHHFF", "HHFHF", "HHFFH", "HFHHF", "HFHFH", "HFFHH", "FHHHF", "FHHFH", "FHFHH",
};

// One raster row, PackBits-compressed: 5 white dots, then 41 (tall) or 17 (short)
// black ones, then 2 white.
constexpr std::string_view kFullRow{"\x1b*b6W\x00\x07\xfd\xff\x00\xfc", 11};
constexpr std::string_view kHalfRow{"\x1b*b4W\x02\x07\xff\xfc", 9};

void DrawBar(runtime::OutputChannel& out, const char* place, std::string_view row) {
  Send(out, place, "\x1b*r1A");
  for (int i = 0; i < 5; ++i) Send(out, place, row);
  Send(out, place, "\x1b*b9Y");
  Send(out, place, "\x1b*rB");
}

}  // namespace

void DrawFullBar(runtime::OutputChannel& out) {
  DrawBar(out, "DrawFullBar", kFullRow);
}

void DrawHalfBar(runtime::OutputChannel& out) {
  DrawBar(out, "DrawHalfBar", kHalfRow);
}

void DrawPostnetBarcode(runtime::OutputChannel& out, const std::string& barcode) {
  constexpr const char* place = "DrawPostnetBarcode";
  Send(out, place, "\x1b*t300R");
  Send(out, place, "\x1b&a90P");
  // Mode 3 lays the raster along the physical page's width, so the bars stand
  // upright on the landscape envelope.
  Send(out, place, "\x1b*r3F");
  Send(out, place, "\x1b*b2M");
  DrawFullBar(out);
  for (char c : barcode) {
    for (const char* bar = kDigitBars[digitValue(c)]; *bar; ++bar) {
      if (*bar == 'F')
        DrawFullBar(out);
      else
        DrawHalfBar(out);
    }
  }
  DrawFullBar(out);
  Send(out, place, "\x1b&a0P");
}

}  // namespace quamo::print::barcode
