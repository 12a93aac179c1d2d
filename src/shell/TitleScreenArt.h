#pragma once
// The fixed pictures of the title screen: the logo table, the banner word and the
// title line.

namespace quamo::shell {

// One logo pair stands for the two cells (row, column + 3) and (row, column + 4).
struct LogoPair {
  int row;
  int column;
};

// The word QUAMO in rows 2-6 with a pen stroke below it that dips into row 8 at
// columns 38-39 and runs along row 7 from column 40; the table ends at the first
// pair whose row is 0.
// clang-format off
inline constexpr LogoPair kLogo[] = {
    {2, 9},  {2, 11}, {2, 13}, {2, 19}, {2, 27}, {2, 33}, {2, 35}, {2, 37}, {2, 43}, {2, 51},
    {2, 57}, {2, 59}, {2, 61},
    {3, 7},  {3, 15}, {3, 19}, {3, 27}, {3, 31}, {3, 39}, {3, 43}, {3, 45}, {3, 49}, {3, 51},
    {3, 55}, {3, 63},
    {4, 7},  {4, 11}, {4, 15}, {4, 19}, {4, 27}, {4, 31}, {4, 33}, {4, 35}, {4, 37}, {4, 39},
    {4, 43}, {4, 47}, {4, 51}, {4, 55}, {4, 63},
    {5, 7},  {5, 13}, {5, 19}, {5, 27}, {5, 31}, {5, 39}, {5, 43}, {5, 51}, {5, 55}, {5, 63},
    {6, 9},  {6, 11}, {6, 15}, {6, 21}, {6, 23}, {6, 25}, {6, 31}, {6, 39}, {6, 43}, {6, 51},
    {6, 57}, {6, 59}, {6, 61},
    {7, 37}, {7, 39}, {7, 41}, {7, 43}, {7, 45}, {7, 47}, {7, 49}, {7, 51}, {7, 53}, {7, 55},
    {7, 57}, {7, 59}, {7, 61}, {7, 63}, {7, 65},
    {8, 35},
    {0, 0},
};
// clang-format on

// Ten capitals, each followed by two blanks; it slides away to the left at start-up.
inline constexpr const char* kBannerWord = "A  D  D  R  E  S  S  I  N  G  ";

// Written centred on row 23 at start-up.
inline constexpr const char* kTitleLine =
    "quamo  -  the envelope printer  -  type the addresses, choose sizes, print";

}  // namespace quamo::shell
