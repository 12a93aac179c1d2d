#pragma once
// Code page 437, the character set of the PC text screen: every byte has a glyph,
// the control codes included (☺, ♥, ♪ ...), so that any byte can be shown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quamo::runtime::cp437 {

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

// Whether `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, no character cut short.
bool IsUtf8(std::string_view bytes);

// Moves `i` past the UTF-8 character that starts there (one byte where none starts).
void NextCharacter(std::string_view bytes, size_t& i);

// The code-page-437 text of well-formed UTF-8: ASCII as it is, every other character
// as the byte of its glyph in the upper half (128..255), "?" where there is none.
std::string FromUtf8(std::string_view utf8);

// UTF-8 of code-page-437 text: bytes below 128 as they are, the upper half as their
// glyphs. FromUtf8 gives the text back.
std::string ToUtf8(std::string_view cp437);

// Appends the UTF-8 form of `codePoint`.
void AppendUtf8(std::string& out, char32_t codePoint);

// A file name (bytes from the command line) as the screen shows it: a UTF-8 name by
// its glyphs, small letters that have a capital in the upper half as that capital
// (ä as Ä, é as É); any other name as its bytes.
std::string NameGlyphs(std::string_view name);

}  // namespace quamo::runtime::cp437
