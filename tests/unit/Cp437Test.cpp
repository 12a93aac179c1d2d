/*
 * Pins the code page 437 tables from both sides: hand-picked pairs fix single entries, and loops
 * over the 256 byte values check rules for the whole table. ToUnicode and FromUnicode are also
 * tested against each other, so a changed glyph has to change in both directions. AsciiFallback
 * and LineDrawingCode are checked on their own, straight from the byte.
 */
#include <gtest/gtest.h>

#include "screen/Cp437.h"

namespace quamo::screen::cp437 {
namespace {

TEST(Cp437, GlyphsOfChosenBytes) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'},      {0x1B, U'←'}, {0x20, U' '},
      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},      {0x82, U'é'}, {0x9B, U'¢'},
      {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'},      {0xBB, U'╗'}, {0xBC, U'╝'},
      {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDB, U'█'},      {0xE1, U'ß'}, {0xE3, U'π'},
      {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, cp] : cases)
    EXPECT_EQ(ToUnicode(static_cast<uint8_t>(byte)), cp) << "byte " << byte;
}

TEST(Cp437, NoByteShowsAsAControlCode) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) {
    char32_t cp = ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(cp, U' ') << b;
    // Rules out DEL and the C1 controls, U+0080 to U+009F. U+00A0 just passes, and byte 0xFF needs
    // it.
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << b;
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(FromUnicode(ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(FromUnicode(U' '), 32);  // not byte 0, which also shows blank
}

TEST(Cp437, CodePointsOutsideTheCodePage) {
  EXPECT_EQ(FromUnicode(U'€'), -1);
  EXPECT_EQ(FromUnicode(U'ł'), -1);
  // The number of a code point is not taken for a byte: byte 0x80 shows Ç, while U+0080 is a
  // control character without a glyph here.
  EXPECT_EQ(FromUnicode(0x0080), -1);
  EXPECT_EQ(FromUnicode(0x1F600), -1);
  // Byte 0xE1 shows ß, so two code points lead to this byte and only ß survives the round trip.
  EXPECT_EQ(FromUnicode(U'β'), 0xE1);  // look-alikes
  EXPECT_EQ(FromUnicode(U'μ'), 0xE6);
}

TEST(Cp437, AsciiFallbackIsPrintableAndNear) {
  for (int b = 0; b < 256; ++b) {
    char c = AsciiFallback(static_cast<uint8_t>(b));
    EXPECT_GE(c, 32) << b;
    EXPECT_LE(c, 126) << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(c, b);
    }
  }
  const std::pair<int, char> cases[] = {
      {0x82, 'e'}, {0x9B, 'c'}, {0x80, 'C'}, {0x81, 'u'}, {0xA4, 'n'}, {0x9C, 'L'}, {0xDB, '#'},
      {0xB0, '#'}, {0xB1, '#'}, {0xB2, '#'}, {0xC9, '+'}, {0xCD, '='}, {0xC4, '-'}, {0xBA, '|'},
      {0xB3, '|'}, {0xE1, 'B'}, {0xF8, 'o'}, {0xFF, ' '}, {0x00, ' '}, {0x18, '^'}, {0x1B, '<'},
  };
  for (auto [byte, ascii] : cases)
    EXPECT_EQ(AsciiFallback(static_cast<uint8_t>(byte)), ascii) << "byte " << byte;
}

TEST(Cp437, LineDrawingForBoxCharactersOnly) {
  const std::pair<int, char> cases[] = {
      {0xC9, 'l'}, {0xDA, 'l'}, {0xBB, 'k'}, {0xBF, 'k'}, {0xC8, 'm'}, {0xC0, 'm'},
      {0xBC, 'j'}, {0xD9, 'j'}, {0xCD, 'q'}, {0xC4, 'q'}, {0xBA, 'x'}, {0xB3, 'x'},
      {0xCE, 'n'}, {0xCC, 't'}, {0xB9, 'u'}, {0xCA, 'v'}, {0xCB, 'w'},
  };
  for (auto [byte, code] : cases)
    EXPECT_EQ(LineDrawingCode(static_cast<uint8_t>(byte)), code) << "byte " << byte;
  // Every glyph from │ (B3) to ┌ (DA) is a box piece; nothing outside that range is.
  for (int b = 0; b < 256; ++b) {
    // These are 40 bytes, of which the table above names 17; for the other 23 any code but 0
    // passes.
    bool box = b >= 0xB3 && b <= 0xDA;
    EXPECT_EQ(LineDrawingCode(static_cast<uint8_t>(b)) != 0, box) << "byte " << b;
  }
}

}  // namespace
}  // namespace quamo::screen::cp437
