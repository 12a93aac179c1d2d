#include "print/barcode/ZipCode.h"

#include <cstdint>
#include <vector>

#include "print/barcode/Countries.h"
#include "runtime/Cp437.h"

namespace quamo::print::barcode {

namespace {

using Lines = std::array<std::string, 8>;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The ZIP field of the lowest of lines 8, 7, 6 that holds one, rightmost first:
// a digit with a digit or hyphen four places before it; ten characters when that
// is a hyphen with room for five more before it (ZIP+4).
std::string FindZipField(const Lines& lines) {
  for (int number = 8; number >= 6; --number) {
    const std::string& line = lines[static_cast<size_t>(number - 1)];
    for (size_t j = line.size(); j >= 5; --j) {
      char last = line[j - 1];
      char first = line[j - 5];
      if (!IsDigit(last) || !(IsDigit(first) || first == '-')) continue;
      if (first == '-' && j >= 10) return line.substr(j - 10, 10);
      return line.substr(j - 5, 5);
    }
  }
  return {};
}

}  // namespace

int digitValue(char c) {
  return IsDigit(c) ? c - '0' : 0;
}

std::string ZipBarcode(const Lines& lines, const Lines& text) {
  std::string zipField = FindZipField(lines);
  // Digits found in a postcode abroad are no US ZIP code. Only an address with digits
  // there asks which country it goes to.
  if (!zipField.empty() && AddressedAbroad(std::vector<std::string>(text.begin() + 4, text.end())))
    return kNoZipFound;
  std::string zipDigits =
      zipField.size() == 10 ? zipField.substr(0, 5) + zipField.substr(6) : zipField;
  int16_t sum = 0;
  for (char c : zipDigits) sum = static_cast<int16_t>(sum + digitValue(c));
  int remainder = sum % 10;
  int check = remainder > 0 ? 10 - remainder : 0;
  std::string barcode = zipDigits + static_cast<char>('0' + check);
  return barcode.size() < 5 ? kNoZipFound : barcode;
}

std::string ZipBarcode(const Lines& lines) {
  Lines text;
  for (size_t i = 0; i < lines.size(); ++i) text[i] = runtime::cp437::ToUtf8(lines[i]);
  return ZipBarcode(lines, text);
}

}  // namespace quamo::print::barcode
