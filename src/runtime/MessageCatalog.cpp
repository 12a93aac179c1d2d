#include "runtime/MessageCatalog.h"

#include <cstdint>

namespace quamo::runtime {

namespace {

// The first word of every catalogue, as written on a machine of the same byte order.
constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;

// The header's words: magic, revision, count, originals table, translations table.
constexpr size_t kHeaderSize = 20;
constexpr size_t kEntrySize = 8;  // a string's length and its offset

// The separators inside one string: msgctxt EOT msgid, and the plural forms by NUL.
constexpr char kContextEnd = '\x04';
constexpr char kPluralSeparator = '\0';

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Word(size_t at, uint32_t& value) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<uint8_t>(bytes_[at + static_cast<size_t>(i)]);
      v |= static_cast<uint32_t>(byte) << (bigEndian_ ? 8 * (3 - i) : 8 * i);
    }
    value = v;
    return true;
  }

  bool Start() {
    uint32_t magic = 0;
    if (!Word(0, magic)) return false;
    if (magic == kMagicSwapped) {
      bigEndian_ = true;
    } else if (magic != kMagic) {
      return false;
    }
    return true;
  }

  // String `index` of the table at `table`: its length and offset, the NUL after it.
  bool String(uint32_t table, uint32_t index, std::string_view& out) const {
    const size_t entry = static_cast<size_t>(table) + static_cast<size_t>(index) * kEntrySize;
    uint32_t length = 0, offset = 0;
    if (!Word(entry, length) || !Word(entry + 4, offset)) return false;
    if (offset > bytes_.size() || bytes_.size() - offset < static_cast<size_t>(length) + 1)
      return false;
    out = bytes_.substr(offset, length);
    return true;
  }

 private:
  std::string_view bytes_;
  bool bigEndian_ = false;
};

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<std::vector<CatalogMessage>> ReadMessageCatalog(std::string_view bytes) {
  Reader reader(bytes);
  if (bytes.size() < kHeaderSize || !reader.Start()) return std::nullopt;
  uint32_t revision = 0, count = 0, originals = 0, translations = 0;
  reader.Word(4, revision);
  reader.Word(8, count);
  reader.Word(12, originals);
  reader.Word(16, translations);
  // Major revisions 0 and 1 keep the same tables; a later one may not.
  if ((revision >> 16) > 1) return std::nullopt;
  // Each message needs two table entries: a count beyond that is not believed.
  if (count > bytes.size() / (2 * kEntrySize)) return std::nullopt;

  std::vector<CatalogMessage> messages;
  messages.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view original, translation;
    if (!reader.String(originals, i, original) || !reader.String(translations, i, translation))
      return std::nullopt;
    CatalogMessage message;
    if (const size_t end = original.find(kContextEnd); end != std::string_view::npos) {
      message.context = original.substr(0, end);
      original.remove_prefix(end + 1);
    }
    const size_t plural = original.find(kPluralSeparator);
    message.original = original.substr(0, plural);
    if (plural != std::string_view::npos) message.originalPlural = original.substr(plural + 1);
    message.translations = Split(translation, kPluralSeparator);
    messages.push_back(std::move(message));
  }
  return messages;
}

std::string CatalogCharset(const std::vector<CatalogMessage>& messages) {
  for (const CatalogMessage& m : messages) {
    if (!m.original.empty() || !m.context.empty() || m.translations.empty()) continue;
    // The header is lines of "Name: value"; the charset is a parameter of one of them.
    const std::string& header = m.translations.front();
    const std::string key = "charset=";
    const size_t at = header.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    const size_t end = header.find_first_of(" ;\n", from);
    return header.substr(from, end == std::string::npos ? std::string::npos : end - from);
  }
  return {};
}

}  // namespace quamo::runtime
