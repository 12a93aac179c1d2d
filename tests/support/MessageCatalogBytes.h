#pragma once
// GNU gettext message catalogues (.mo files) written out by the documented layout, for
// tests of their reader: a header of seven words, the table of the originals, the
// table of the translations (a length and an offset each), then the strings, each
// followed by a NUL.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quamo::test {

// (original, translation) pairs; an original "context\x04id" has a context, and
// "id\0plural" (with the NUL) a plural form, as gettext writes them.
using CatalogPairs = std::vector<std::pair<std::string, std::string>>;

inline std::string MessageCatalogBytes(const CatalogPairs& messages, bool bigEndian = false) {
  std::string bytes;
  auto word = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i)
      bytes += static_cast<char>(value >> (bigEndian ? 8 * (3 - i) : 8 * i));
  };
  const auto n = static_cast<uint32_t>(messages.size());
  const uint32_t originals = 28, translations = originals + 8 * n;
  word(0x950412de);
  word(0);  // revision
  word(n);
  word(originals);
  word(translations);
  word(0);  // no hash table
  word(0);
  std::string strings;
  uint32_t at = translations + 8 * n;
  std::vector<std::pair<uint32_t, uint32_t>> table[2];
  for (int side = 0; side < 2; ++side) {
    for (const auto& message : messages) {
      const std::string& s = side == 0 ? message.first : message.second;
      table[side].push_back(
          {static_cast<uint32_t>(s.size()), at + static_cast<uint32_t>(strings.size())});
      strings += s;
      strings += '\0';
    }
  }
  for (const auto& side : table)
    for (auto [length, offset] : side) {
      word(length);
      word(offset);
    }
  return bytes + strings;
}

}  // namespace quamo::test
