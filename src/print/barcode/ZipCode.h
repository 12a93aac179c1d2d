#pragma once
// The ZIP code of the mailing address and its POSTNET check digit.
#include <array>
#include <string>

namespace quamo::print::barcode {

// The bar-code string when the switch is off; no ZIP code gives this one digit.
inline constexpr const char* kBarcodeOff = "OFF0";
// The bar-code string when the mailing address has no ZIP code.
inline constexpr const char* kNoZipFound = "NONE FOUND0";

// 0-9 for the digits, 0 for every other character.
int digitValue(char c);

// The bar-code string of the eight address lines (line n is element n - 1) as the
// program holds them (code page 437): the ZIP code found in lines 8, 7, 6 with its
// check digit appended; kNoZipFound when there is none, and when the mailing address
// (lines 5 to 8) goes abroad (AddressedAbroad in Countries.h). `text` holds the same
// lines as Unicode text in UTF-8, with the characters code page 437 lacks, for the
// country; without it the country is read from the lines' glyphs.
std::string ZipBarcode(const std::array<std::string, 8>& lines,
                       const std::array<std::string, 8>& text);
std::string ZipBarcode(const std::array<std::string, 8>& lines);

}  // namespace quamo::print::barcode
