#include "print/barcode/ZipCode.h"

namespace quamo::print::barcode {

int digitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Placeholder until the ZIP code finder lands.
void ExtractZipCode(std::string& barcode, const std::string&) { barcode = "NONE FOUND0"; }

}  // namespace quamo::print::barcode
