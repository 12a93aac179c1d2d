/*
 * Converts between numbers and text without regard to the user's locale. Format rounds once, in
 * scientific form, and then works only on the digits and the decimal exponent, so both output
 * forms show the same rounding. NumericValue goes the other way: it copies the part of the text it
 * accepts into a string of its own and has the C library convert that.
 */
#include "runtime/Numbers.h"

#include <locale.h>

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quamo::runtime {

namespace {

// Formats `value` rounded to `digits` significant digits in the plain or the
// exponent form, with the sign blank and the trailing blank.
std::string Format(double value, int digits, char exponentLetter) {
  std::string out = value < 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  // Negative zero is not below 0, so it gets the blank and prints as " 0 ".
  if (magnitude == 0 || !std::isfinite(magnitude)) {
    out += std::isfinite(magnitude) ? "0" : "Inf";
    return out + " ";
  }
  // to_chars, not printf: the point must not follow the user's locale.
  char buffer[64];
  // One byte is held back for the terminator, which to_chars does not write.
  char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude,
                            std::chars_format::scientific, digits - 1)
                  .ptr;
  *end = '\0';
  // buffer: d.ddddde+XX
  std::string mantissa;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  int firstExponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  int n = static_cast<int>(mantissa.size());
  // 1234.5f gives "1.234500e+03", so the mantissa is "12345", n is 5 and e is 3 - 4 = -1; n + e =
  // 4 digits then stand before the point.
  int e = firstExponent - (n - 1);  // value = mantissa * 10^e
  // The plain form is kept while it needs no more than `digits` places: in single precision
  // 1000000 stays plain (n + e = 7), 10000000 becomes 1E+07, and 0.01 (e = -2, n + e = -1) becomes
  // ".01".
  if (e >= -digits && e <= digits && n + e <= digits) {
    if (e >= 0) {
      out += mantissa + std::string(static_cast<size_t>(e), '0');
    } else if (n + e <= 0) {
      out += "." + std::string(static_cast<size_t>(-(n + e)), '0') + mantissa;
    } else {
      out += mantissa.substr(0, static_cast<size_t>(n + e)) + "." +
             mantissa.substr(static_cast<size_t>(n + e));
    }
  } else {
    out += mantissa.substr(0, 1);
    if (n > 1) out += "." + mantissa.substr(1);
    out += exponentLetter;
    out += firstExponent < 0 ? '-' : '+';
    int a = std::abs(firstExponent);
    if (a < 10) out += '0';
    out += std::to_string(a);
  }
  return out + " ";
}

}  // namespace

std::string NumberText(float value) { return Format(static_cast<double>(value), 7, 'E'); }
std::string NumberText(double value) { return Format(value, 16, 'D'); }
std::string NumberText(long long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

// The number is picked out by hand because strtod alone would also take "inf", "nan" and
// hexadecimal, and does not know the exponent letter D. "1.5D3x" is passed on as "1.5e3" and gives
// 1500.
double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  std::string number;
  auto digit = [&](size_t k) { return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  size_t mantissaDigits = 0;
  while (digit(i)) number += text[i++], ++mantissaDigits;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (digit(i)) number += text[i++], ++mantissaDigits;
  }
  if (mantissaDigits == 0) return 0;
  // strchr also finds the terminating NUL of its list, so a NUL byte in the text has to be ruled
  // out separately.
  if (i < text.size() && std::strchr("EeDd", text[i]) && text[i] != '\0') {
    size_t k = i + 1;
    std::string exponent = "e";
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) exponent += text[k++];
    // The exponent counts only with a digit in it: "2E+" gives 2.
    if (digit(k)) {
      while (digit(k)) exponent += text[k++];
      number += exponent;
    }
  }
  // The C locale's point, whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  double value = strtod_l(number.c_str(), nullptr, cLocale);
  // Overflow comes back as an infinity; its sign is kept, so "-1e999" gives -DBL_MAX.
  if (std::isinf(value)) value = std::copysign(DBL_MAX, value);
  return value;
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives 4.
// The result must fit a long long.
long long RoundHalfEven(double value) { return static_cast<long long>(std::nearbyint(value)); }

}  // namespace quamo::runtime
