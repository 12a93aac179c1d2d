#pragma once
// Code page 437, the character set of the PC text screen: every byte has a glyph,
// the control codes included (☺, ♥, ♪ ...), so that any byte can be shown.
#include <cstdint>

namespace quamo::screen::cp437 {

// The Unicode code point of the glyph of `byte`. Byte 0 shows as a blank.
char32_t ToUnicode(uint8_t byte);

// The byte whose glyph is `codePoint`, or -1 when code page 437 has none. A few
// look-alikes map too (Greek small beta to ß, the micro sign and small mu alike).
int FromUnicode(char32_t codePoint);

// A printable ASCII character (32..126) that stands for the glyph of `byte` on a
// terminal that cannot show it: é → e, ¢ → c, █ → #, ═ → =, ╔ → +.
char AsciiFallback(uint8_t byte);

// For the box-drawing glyphs, the letter of the VT100 line-drawing set that draws
// the nearest single-line shape ('l' upper left corner, 'q' horizontal line, ...);
// 0 for every other byte.
char LineDrawingCode(uint8_t byte);

}  // namespace quamo::screen::cp437
