#pragma once
// A page rendered in grey (pdftoppm -gray), for tests that look at where ink lies.
#include <string>

namespace quamo::test {

struct GrayImage {
  int width = 0, height = 0;
  std::string pixels;  // one byte a pixel, row after row
  // How much of the pixel is inked, 0 to 1: an edge of a mark may lie inside a pixel.
  double Ink(int x, int y) const;
};

// The image of a binary PGM file's bytes (P5, 255 levels), as pdftoppm -gray writes it.
// Throws std::runtime_error for anything else.
GrayImage ParsePgm(const std::string& bytes);

}  // namespace quamo::test
