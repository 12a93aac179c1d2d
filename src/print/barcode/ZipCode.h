#pragma once
#include <string>

namespace quamo::print::barcode {

// 0-9 for the digits, 0 for every other character.
int digitValue(char c);
// Finds the ZIP code in lines 8, 7, 6 of the address file, appends the check digit,
// stores the result in `barcode` ("NONE FOUND0" when none) and shows it at row 15,
// column 32.
void ExtractZipCode(std::string& barcode, const std::string& addressFileName);

}  // namespace quamo::print::barcode
