#pragma once
// The text form of numbers on the screen and in the print job, and the numeric
// value of a text.
#include <string>
#include <string_view>

namespace quamo::runtime {

// A blank (or "-"), the digits, a trailing blank. Single precision rounds to 7
// significant digits (exponent letter E), double precision to 16 (letter D).
std::string NumberText(float value);
std::string NumberText(double value);
std::string NumberText(long long value);
inline std::string NumberText(int value) { return NumberText(static_cast<long long>(value)); }

// The longest leading decimal number of the text after blanks, tabs and line
// feeds; 0 when there is none. Too large a number gives the largest finite value.
double NumericValue(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour.
long long RoundHalfEven(double value);

}  // namespace quamo::runtime
