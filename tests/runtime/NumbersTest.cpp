/*
 * Checks the conversions from number to text and from text to number, and the rounding of halves.
 * The argument's type selects the form NumberText gives: float and double differ in their digits
 * and in the exponent letter, so the suffix of a literal matters in these cases. The locale test
 * computes its results under a decimal comma, restores the process state and only then compares.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "runtime/Numbers.h"
#include "support/TestSession.h"

namespace quamo::runtime {
namespace {

struct SingleCase {
  float value;
  const char* text;
};

// A number of zero or more has a blank where the minus would stand, and each text ends in a blank.
// At most seven significant digits are kept: 3023.99976 rounds to 3024, while 12345678 would need
// eight and becomes 1.234568E+07.
TEST(NumberText, SinglePrecisionForms) {
  const SingleCase cases[] = {
      {720.0f, " 720 "},          {0.5f, " .5 "},
      {1.5f, " 1.5 "},            {-3.0f, "-3 "},
      {1e7f, " 1E+07 "},          {0.0f, " 0 "},
      {10.666667f, " 10.66667 "}, {8.666666f, " 8.666666 "},
      {1234567.0f, " 1234567 "},  {12345678.0f, " 1.234568E+07 "},
      {1e-7f, " .0000001 "},      {1e-8f, " 1E-08 "},
      {-0.25f, "-.25 "},          {3023.99976f, " 3024 "},
      {90.0f, " 90 "},            {2232.0f, " 2232 "},
      {1.5e-10f, " 1.5E-10 "},    {-2.5e20f, "-2.5E+20 "},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// A double keeps up to 16 digits and has D as its exponent letter. The second case widens the
// float nearest 1.7, whose error of about 4.8E-08 times 720 appears as the .000034332275 after
// 1054.
TEST(NumberText, DoublePrecisionForms) {
  EXPECT_EQ(NumberText(2061.99993133544921875), " 2061.999931335449 ");
  EXPECT_EQ(NumberText(static_cast<double>(static_cast<float>(1.7)) * 720.0 - 170.0),
            " 1054.000034332275 ");
  EXPECT_EQ(NumberText(720.0), " 720 ");
  EXPECT_EQ(NumberText(1e16), " 1D+16 ");
  EXPECT_EQ(NumberText(1e15), " 1000000000000000 ");
  EXPECT_EQ(NumberText(0.5), " .5 ");
  EXPECT_EQ(NumberText(-1.25e-17), "-1.25D-17 ");
}

TEST(NumberText, WholeNumbers) {
  EXPECT_EQ(NumberText(2), " 2 ");
  EXPECT_EQ(NumberText(61), " 61 ");
  EXPECT_EQ(NumberText(-5), "-5 ");
  EXPECT_EQ(NumberText(0), " 0 ");
}

struct ValueCase {
  const char* text;
  double value;
};

// Reading stops at the first character that cannot continue the number. An exponent mark without
// digits is dropped, so 1e+ gives 1. Blanks, tabs and newlines in front are skipped, but a
// carriage return is not, so that text gives 0.
TEST(NumericValue, LeadingNumberOfText) {
  const ValueCase cases[] = {
      {"12", 12},     {"  16", 16},    {"\t\n 3x", 3}, {"2x", 2},     {"", 0},
      {"ab", 0},      {"-4", -4},      {"+7", 7},      {".5", 0.5},   {"5.", 5},
      {"1e2", 100},   {"1D2", 100},    {"1e", 1},      {"1e+", 1},    {"-", 0},
      {".", 0},       {" 1 2", 1},     {"0", 0},       {"3.25pt", 3.25},
      {"\r5", 0},     {"-.5e1", -5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumericValue, HugeNumbersStayFinite) {
  EXPECT_TRUE(std::isfinite(NumericValue("1e999")));
  EXPECT_GT(NumericValue("1e999"), 1e300);
  EXPECT_LT(NumericValue("-1e999"), -1e300);
}

// The program runs with the user's locale (for the terminal's characters); a locale
// whose decimal point is a comma must not reach the screen or the print job.
TEST(NumberText, ThePointIsAPointInEveryLocale) {
  test::TempDir dir;
  std::ofstream(dir / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                      "grouping 3;3\nEND LC_NUMERIC\n";
  const std::string build = "localedef -c -i '" + (dir / "comma.src").string() + "' '" +
                            (dir / "comma").string() + "' >/dev/null 2>&1";
  // The exit status of localedef does not decide here, only whether the LC_NUMERIC file exists.
  if (std::system(build.c_str()) == -1 || !std::filesystem::exists(dir / "comma" / "LC_NUMERIC"))
    GTEST_SKIP() << "localedef cannot build a locale here";
  const char* oldPath = std::getenv("LOCPATH");
  // Copied because setenv may invalidate what getenv returned; afterwards oldPath is only tested
  // for null.
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  const bool switched = std::setlocale(LC_NUMERIC, "comma") != nullptr;
  const std::string point = std::localeconv()->decimal_point;
  // Results are only collected while the comma is in force, so no assertion can leave the test
  // before the locale and LOCPATH are put back.
  const std::string single = NumberText(10.666667f), twice = NumberText(2061.99993133544921875);
  const double value = NumericValue("10.5"), exponent = NumericValue("1.5e1");
  std::setlocale(LC_NUMERIC, "C");
  if (oldPath)
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  else
    ::unsetenv("LOCPATH");
  if (!switched) GTEST_SKIP() << "the comma locale cannot be loaded";
  ASSERT_EQ(point, ",") << "the test locale is in force";
  EXPECT_EQ(single, " 10.66667 ");
  EXPECT_EQ(twice, " 2061.999931335449 ");
  EXPECT_DOUBLE_EQ(value, 10.5);
  EXPECT_DOUBLE_EQ(exponent, 15.0);
}

TEST(RoundHalfEven, HalvesGoToEven) {
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(4.5), 4);
  EXPECT_EQ(RoundHalfEven(2.4), 2);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

}  // namespace
}  // namespace quamo::runtime
