#include "runtime/Cp437.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace quamo::runtime::cp437 {

namespace {

// Glyphs of the bytes 0..31 and 127 (the PC shows them instead of control actions)
// and of 128..255.
// clang-format off
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
// clang-format on
constexpr char16_t kDel = 0x2302;
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// ASCII stand-ins, same order: 0..31, then 128..255.
constexpr char kLowAscii[] = " oo*****#o#mf***><|!PS-|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFOOd8fen"   // E0
    "=+><()/~o..vn2# ";  // F0
static_assert(sizeof(kLowAscii) == 33 && sizeof(kHighAscii) == 129);

struct Box {
  uint8_t byte;
  char code;
};
// Single and double lines alike: the VT100 set has single lines only.
constexpr Box kBoxes[] = {
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},  // upper left corners
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},  // upper right
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},  // lower left
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},  // lower right
    {0xC4, 'q'}, {0xCD, 'q'},                            // horizontal
    {0xB3, 'x'}, {0xBA, 'x'},                            // vertical
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},  // crossings
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},  // tee pointing right
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},  // tee pointing left
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},  // tee pointing up
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},  // tee pointing down
};

const std::unordered_map<char32_t, uint8_t>& Reverse() {
  static const std::unordered_map<char32_t, uint8_t> reverse = [] {
    std::unordered_map<char32_t, uint8_t> r;
    // Printable bytes first, so that the blank is 32 and not byte 0.
    for (int b = 32; b < 256; ++b) r.emplace(ToUnicode(static_cast<uint8_t>(b)), b);
    for (int b = 1; b < 32; ++b) r.emplace(ToUnicode(static_cast<uint8_t>(b)), b);
    const std::pair<char32_t, uint8_t> lookAlikes[] = {
        {0x03B2, 0xE1},  // β as ß
        {0x2211, 0xE4},  // ∑ as Σ
        {0x03BC, 0xE6},  // μ as µ
        {0x2126, 0xEA},  // Ω (ohm) as Ω
        {0x00F0, 0xEB},  // ð as δ
        {0x2205, 0xED},  // ∅ as φ
        {0x03D5, 0xED},  // ϕ as φ
        {0x2208, 0xEE},  // ∈ as ε
    };
    for (auto [cp, b] : lookAlikes) r.emplace(cp, b);
    return r;
  }();
  return reverse;
}

}  // namespace

char32_t ToUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return kDel;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

int FromUnicode(char32_t codePoint) {
  if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
  auto it = Reverse().find(codePoint);
  return it == Reverse().end() ? -1 : it->second;
}

char AsciiFallback(uint8_t byte) {
  if (byte < 32) return kLowAscii[byte];
  if (byte == 127) return '^';
  if (byte < 127) return static_cast<char>(byte);
  return kHighAscii[byte - 128];
}

namespace {

// Decodes the character that starts at `i`, moving `i` past it; -1 for a byte that
// starts no well-formed character (`i` then moves past that byte only).
long NextCodePoint(std::string_view bytes, size_t& i) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = at(i++);
  if (lead < 0x80) return lead;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || i + length - 1 > bytes.size()) return -1;
  // The second byte also rules out overlong forms, surrogates and code points above
  // U+10FFFF.
  const uint8_t second = at(i);
  uint8_t low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (second < low || second > high) return -1;
  long cp = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = at(i);
    if ((next & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  return cp;
}

// The small letters of the upper half that have a capital there.
constexpr std::pair<uint8_t, uint8_t> kCapitals[] = {
    {0x87, 0x80},  // ç Ç
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
};

}  // namespace

void NextCharacter(std::string_view bytes, size_t& i) {
  size_t start = i;
  if (NextCodePoint(bytes, i) < 0) i = start + 1;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();)
    if (NextCodePoint(bytes, i) < 0) return false;
  return true;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, i);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    // Only the upper half: a glyph of a control byte would be written back as that
    // control byte.
    int byte = cp < 0 ? -1 : FromUnicode(static_cast<char32_t>(cp));
    out += byte >= 0x80 ? static_cast<char>(byte) : '?';
  }
  return out;
}

std::string ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char byte : cp437) {
    const auto b = static_cast<uint8_t>(byte);
    if (b < 0x80)
      out += byte;
    else
      AppendUtf8(out, kHigh[b - 0x80]);
  }
  return out;
}

std::string NameGlyphs(std::string_view name) {
  if (!IsUtf8(name)) return std::string(name);
  std::string glyphs = FromUtf8(name);
  for (char& c : glyphs)
    for (auto [small, capital] : kCapitals)
      if (static_cast<uint8_t>(c) == small) c = static_cast<char>(capital);
  return glyphs;
}

char LineDrawingCode(uint8_t byte) {
  for (const Box& box : kBoxes)
    if (box.byte == byte) return box.code;
  return 0;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quamo::runtime::cp437
