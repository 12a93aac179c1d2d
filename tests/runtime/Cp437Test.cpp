/*
 * Checks the code page 437 conversions both ways: single bytes to code points and back, the plain
 * ASCII and line-drawing substitutes for a glyph, and whole strings to and from UTF-8. Tables pin
 * chosen values, and loops over the byte range check properties that a table could miss. The two
 * levels treat low bytes differently: the single-byte mapping gives byte 1 a glyph, while the
 * string conversion leaves it as a control byte.
 */
#include <gtest/gtest.h>

#include "runtime/Cp437.h"

namespace quamo::runtime::cp437 {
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
  for (int b = 0; b < 256; ++b) {
    char32_t cp = ToUnicode(static_cast<uint8_t>(b));
    EXPECT_GE(cp, U' ') << b;
    // The gap from 0x7F to 0x9F holds DEL and the C1 controls. Byte 0xFF lands just above it, at
    // U+00A0.
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << b;
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // Byte 0 is left out because it shows a blank like byte 32, and a blank can map back to only one
  // of them.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(FromUnicode(ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(FromUnicode(U' '), 32);  // not byte 0, which also shows blank
}

TEST(Cp437, CodePointsOutsideTheCodePage) {
  EXPECT_EQ(FromUnicode(U'€'), -1);
  EXPECT_EQ(FromUnicode(U'ł'), -1);
  // The number of a byte is not its code point: byte 0x80 shows Ç, so code point 0x80 must not
  // simply pass through as that byte.
  EXPECT_EQ(FromUnicode(0x0080), -1);
  EXPECT_EQ(FromUnicode(0x1F600), -1);
  // This mapping is one way, since byte 0xE1 itself shows ß.
  EXPECT_EQ(FromUnicode(U'β'), 0xE1);  // look-alikes
  EXPECT_EQ(FromUnicode(U'μ'), 0xE6);
}

TEST(Cp437, AsciiFallbackIsPrintableAndNear) {
  for (int b = 0; b < 256; ++b) {
    char c = AsciiFallback(static_cast<uint8_t>(b));
    EXPECT_GE(c, 32) << b;
    EXPECT_LE(c, 126) << b;
    // Printable ASCII stands for itself. Byte 127 is not part of that and needs a printable
    // substitute like the other glyphs.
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

// The letters are those of the VT100 line-drawing set. It has single lines only, so double and
// single pieces share a code: 0xC9 and 0xDA both give l.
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
    // Code 0 means that the byte is no box piece, as for the shade 0xB0 just below the range.
    bool box = b >= 0xB3 && b <= 0xDA;
    EXPECT_EQ(LineDrawingCode(static_cast<uint8_t>(b)) != 0, box) << "byte " << b;
  }
}

TEST(Cp437, WellFormedUtf8) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"Ren\xC3\xA9", true},
      {"\xE2\x82\xAC", true},      // €
      {"\xF0\x9F\x93\xAE", true},  // a four-byte character
      {"Ren\x82", false},          // code page 437
      {"\xC3", false},             // cut short
      {"\xE2\x82", false},
      {"\xC0\xAF", false},  // overlong
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3\xA9\x80", false},      // a continuation byte alone
  };
  // The whole string has to be well formed: the last row begins with a complete é and is still
  // refused for the stray byte after it.
  for (auto [bytes, wellFormed] : cases) EXPECT_EQ(IsUtf8(bytes), wellFormed) << bytes;
}

TEST(Cp437, Utf8AndBack) {
  // Every byte of the upper half is one character, and comes back.
  std::string upper;
  for (int b = 128; b < 256; ++b) upper += static_cast<char>(b);
  EXPECT_TRUE(IsUtf8(ToUtf8(upper)));
  EXPECT_EQ(FromUtf8(ToUtf8(upper)), upper);
  EXPECT_EQ(ToUtf8("Ren\x82 \x01\x7f"), "Ren\xC3\xA9 \x01\x7f") << "ASCII stays as it is";
  // The smiley is the glyph of byte 1, but only the upper half is searched, so it becomes a
  // question mark. A four-byte character gives one question mark, not four.
  EXPECT_EQ(FromUtf8("Ren\xC3\xA9 \xE2\x82\xAC \xE2\x98\xBA \xF0\x9F\x93\xAE"), "Ren\x82 ? ? ?")
      << "no glyph in the upper half: ?";
}

TEST(Cp437, NamesAreShownByTheirGlyphs) {
  const std::pair<const char*, const char*> cases[] = {
      {"\xC3\xA4\xC3\xB6\xC3\xBC.ADD", "\x8E\x99\x9A.ADD"},  // äöü
      {"CAF\xC3\xA9.ADD", "CAF\x90.ADD"},                    // é as É
      {"\xC3\xA0.ADD", "\x85.ADD"},                          // à has no capital here
      {"\xE2\x82\xAC.ADD", "?.ADD"},
      {"CAF\x82.ADD", "CAF\x82.ADD"},  // no UTF-8: the bytes as they are
      {"mail/HOME.ADD", "mail/HOME.ADD"},
  };
  // A letter takes its capital where the code page has one, so ä becomes 0x8E, and otherwise keeps
  // its own glyph. ASCII letters keep their case, as in mail/HOME.ADD.
  for (auto [name, shown] : cases) EXPECT_EQ(NameGlyphs(name), shown) << name;
}

}  // namespace
}  // namespace quamo::runtime::cp437
