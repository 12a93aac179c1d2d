/*
 * Turns the bytes of a binary PGM into a width, a height and a pixel string, and tells how much
 * ink one of its pixels holds.
 */
#include "support/GrayImage.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace quamo::test {

double GrayImage::Ink(int x, int y) const {
  // White is stored as 255, so the value is turned round: 255 gives 0.0, 51 gives 0.8.
  return (255 - static_cast<uint8_t>(pixels[static_cast<size_t>(y) * width + x])) / 255.0;
}

GrayImage ParsePgm(const std::string& pgm) {
  size_t at = 0;
  auto field = [&] {
    while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    size_t end = at;
    while (end < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[end]))) ++end;
    std::string f = pgm.substr(at, end - at);
    at = end;
    return f;
  };
  GrayImage image;
  if (field() != "P5") throw std::runtime_error("not a binary PGM");
  image.width = std::stoi(field());
  image.height = std::stoi(field());
  if (field() != "255") throw std::runtime_error("a PGM of other than 255 levels");
  // field() stopped on the whitespace after 255. Just that one byte is skipped, since a pixel may
  // have the value of a space.
  image.pixels = pgm.substr(at + 1);
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    throw std::runtime_error("a PGM cut short");
  return image;
}

}  // namespace quamo::test
