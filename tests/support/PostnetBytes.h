#pragma once
// Expected POSTNET raster bytes, written out by hand from the bar definitions and
// the digit table of the symbology, for comparing the program's output with.
#include <string>

namespace quamo::test::postnet {

// Esc *r1A, five rows Esc *b6W 00 07 FD FF 00 FC, Esc *b9Y, Esc *rB: 69 bytes.
inline const std::string kTall = std::string(
    "\x1b*r1A"
    "\x1b*b6W\x00\x07\xFD\xFF\x00\xFC"
    "\x1b*b6W\x00\x07\xFD\xFF\x00\xFC"
    "\x1b*b6W\x00\x07\xFD\xFF\x00\xFC"
    "\x1b*b6W\x00\x07\xFD\xFF\x00\xFC"
    "\x1b*b6W\x00\x07\xFD\xFF\x00\xFC"
    "\x1b*b9Y"
    "\x1b*rB",
    69);

// Esc *r1A, five rows Esc *b4W 02 07 FF FC, Esc *b9Y, Esc *rB: 59 bytes.
inline const std::string kShort = std::string(
    "\x1b*r1A"
    "\x1b*b4W\x02\x07\xFF\xFC"
    "\x1b*b4W\x02\x07\xFF\xFC"
    "\x1b*b4W\x02\x07\xFF\xFC"
    "\x1b*b4W\x02\x07\xFF\xFC"
    "\x1b*b4W\x02\x07\xFF\xFC"
    "\x1b*b9Y"
    "\x1b*rB",
    59);

// Resolution 300, direction 90, presentation mode 3, compression 2: 23 bytes.
inline const std::string kStart = "\x1b*t300R\x1b&a90P\x1b*r3F\x1b*b2M";
inline const std::string kEnd = "\x1b&a0P";

// Bars given as letters, F tall and H short, blanks ignored.
inline std::string Bars(const std::string& letters) {
  std::string bytes;
  for (char c : letters) {
    if (c == 'F') bytes += kTall;
    if (c == 'H') bytes += kShort;
  }
  return bytes;
}

// A whole bar code from its bars between the frame bars.
inline std::string Barcode(const std::string& letters) {
  return kStart + kTall + Bars(letters) + kTall + kEnd;
}

}  // namespace quamo::test::postnet
