#pragma once
// What one print job is made from, with the values every run starts with. The
// dialogs change the fields through references; the job only reads them.
#include <cstdint>
#include <string>

namespace quamo::print {

// How far the printer of the job's port is to move everything on the envelope, right and
// down as held (negative: left and up), in decipoints (1/720 in).
struct PositionShift {
  int right = 0;
  int down = 0;
  std::string text;  // as the user wrote it, for the calibration envelope
};

struct PrintSettings {
  std::string addressFileName = "QUAMO.ADD";
  std::string copies = "1";
  std::string typeface = "UNIVERSE";  // or "CG TIMES"
  std::string returnPointSize = "12";
  std::string mailingPointSize = "16";
  int16_t envelopeType = 1;           // 1..6, its name in print/Envelopes.h
  std::string outputDevice = "LPT1";  // "LPT1", "LPT2" or "QUAMO.PRT"
  // The ZIP digits and check digit, or one of the states in print/barcode/ZipCode.h.
  std::string barcode;
  // Added to every cursor position of the PCL job; none for QUAMO.PRT.
  PositionShift shift;
};

}  // namespace quamo::print
