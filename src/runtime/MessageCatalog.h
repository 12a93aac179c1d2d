#pragma once
// GNU gettext's compiled message catalogues (.mo files), read whole: every message
// with its translation, for data kept as translations (the names of the countries in
// every language the system has).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::runtime {

struct CatalogMessage {
  std::string context;                    // msgctxt, empty when none
  std::string original;                   // msgid; empty for the catalogue's header
  std::string originalPlural;             // msgid_plural, empty when none
  std::vector<std::string> translations;  // msgstr, or msgstr[0], msgstr[1], ...
};

// The messages of the catalogue `bytes` (a whole .mo file, of either byte order), in
// its order. Nothing when the bytes are not such a catalogue or a table or a string
// lies outside them.
std::optional<std::vector<CatalogMessage>> ReadMessageCatalog(std::string_view bytes);

// The charset the catalogue's header names ("UTF-8"), or empty when it names none.
std::string CatalogCharset(const std::vector<CatalogMessage>& messages);

}  // namespace quamo::runtime
