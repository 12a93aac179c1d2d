#pragma once
// What one print job is made from, with the values every run starts with. The
// dialogs change the fields through references; the job only reads them.
#include <cstdint>
#include <string>

namespace quamo::print {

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
};

}  // namespace quamo::print
