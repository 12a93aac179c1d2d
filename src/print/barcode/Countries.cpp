#include "print/barcode/Countries.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

#include "runtime/MessageCatalog.h"

namespace quamo::print::barcode {

namespace {

// The places whose mail US ZIP codes serve: the United States, its territories, and
// the freely associated states that USPS serves as domestic mail.
constexpr std::array<std::string_view, 10> kZipServed = {"US", "AS", "GU", "MP", "PR",
                                                         "UM", "VI", "FM", "MH", "PW"};

// How people write the United States on an envelope, in comparable form ("U.S.A."
// becomes "USA"); these never need the package's names.
constexpr std::array<std::string_view, 4> kUnitedStates = {"USA", "US", "UNITED STATES",
                                                           "UNITED STATES OF AMERICA"};

// The fields of an entry of iso_3166-1.json that hold a name.
constexpr std::array<const char*, 3> kNameFields = {"name", "official_name", "common_name"};

constexpr const char* kCatalogueName = "iso_3166-1.mo";

// Letters with a stroke or without their dot have no decomposition that drops the
// mark; they compare as the plain letter.
gunichar Unstroked(gunichar c) {
  switch (c) {
    case 0x0141:  // Ł
    case 0x0142:
      return 'L';
    case 0x00D8:  // Ø
    case 0x00F8:
      return 'O';
    case 0x0110:  // Đ
    case 0x0111:
      return 'D';
    case 0x0126:  // Ħ
    case 0x0127:
      return 'H';
    case 0x0166:  // Ŧ
    case 0x0167:
      return 'T';
    case 0x0131:  // ı
      return 'I';
    default:
      return c;
  }
}

// Blanks, which count only between words; a vertical tab too, which GLib does not count.
bool IsBlank(gunichar c) {
  return c == '\v' || g_unichar_isspace(c);
}

void Append(std::string& out, gunichar c) {
  char bytes[6];
  out.append(bytes, static_cast<size_t>(g_unichar_to_utf8(c, bytes)));
}

// Not blank, no digit, a letter: the least a country's name has.
bool CouldBeName(const std::string& comparable) {
  bool letter = false;
  for (const char* p = comparable.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isdigit(c)) return false;
    letter = letter || g_unichar_isalpha(c);
  }
  return letter;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

MailCountry CountryOfCode(const std::string& alpha2) {
  return std::find(kZipServed.begin(), kZipServed.end(), alpha2) != kZipServed.end()
             ? MailCountry::UnitedStates
             : MailCountry::Abroad;
}

// ComparableName of ASCII text, as the general way gives it, without its cost: most
// names in most languages are ASCII.
std::string ComparableAscii(std::string_view ascii) {
  std::string out;
  bool blank = false;
  for (char c : ascii) {
    if (c == '.') continue;
    if (IsBlank(static_cast<gunichar>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

std::string ComparableName(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0 && c < 0x7f; }))
    return ComparableAscii(utf8);
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return {};
  std::string out;
  bool blank = false;
  const char* const end = utf8.data() + utf8.size();
  for (const char* p = utf8.data(); p < end; p = g_utf8_next_char(p)) {
    // The compatibility decomposition parts each letter from its accents and turns
    // look-alikes (a no-break space, full-width letters) into the plain characters.
    gunichar parts[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize count = g_unichar_fully_decompose(g_utf8_get_char(p), TRUE, parts,
                                                  G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    for (gsize i = 0; i < count; ++i) {
      const gunichar c = Unstroked(parts[i]);
      if (g_unichar_ismark(c) || c == '.') continue;
      if (IsBlank(c)) {
        blank = true;
        continue;
      }
      if (blank && !out.empty()) out += ' ';
      blank = false;
      if (c == 0x00DF) {  // ß has no capital of its own
        out += "SS";
        continue;
      }
      // The simple mapping, the same in every locale (a Turkish one included).
      Append(out, g_unichar_toupper(c));
    }
  }
  return out;
}

namespace {

// Adds `name` for `country`. A name shared with a place US ZIP codes serve keeps its
// mail as it was.
template <class Key>
void AddName(std::unordered_map<std::string, MailCountry>& names, Key&& name, MailCountry country) {
  auto [at, added] = names.emplace(std::forward<Key>(name), country);
  if (!added && country == MailCountry::UnitedStates) at->second = country;
}

}  // namespace

CountryNames CountryNames::Load(const std::string& namesJson,
                                const std::vector<std::string>& catalogues) {
  CountryNames names;
  const std::optional<std::string> json = ReadWhole(namesJson);
  if (!json) return names;
  const nlohmann::json document = nlohmann::json::parse(*json, nullptr, false);
  if (!document.is_object()) return names;
  const auto list = document.find("3166-1");
  if (list == document.end() || !list->is_array()) return names;

  // The English names as the catalogues' messages spell them.
  std::unordered_map<std::string, MailCountry> english;
  auto add = [&names](std::string_view name, MailCountry country) {
    std::string key = ComparableName(name);
    if (!key.empty()) AddName(names.names_, std::move(key), country);
  };
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto code = entry.find("alpha_2");
    if (code == entry.end() || !code->is_string()) continue;
    const MailCountry country = CountryOfCode(code->get<std::string>());
    for (const char* field : kNameFields) {
      const auto name = entry.find(field);
      if (name == entry.end() || !name->is_string()) continue;
      const std::string& text = name->get_ref<const std::string&>();
      AddName(english, text, country);
      add(text, country);
    }
  }

  for (const std::string& path : catalogues) {
    const std::optional<std::string> bytes = ReadWhole(path);
    if (!bytes) continue;
    const auto messages = runtime::ReadMessageCatalog(*bytes);
    if (!messages) continue;
    const std::string charset = runtime::CatalogCharset(*messages);
    if (!charset.empty() && g_ascii_strcasecmp(charset.c_str(), "UTF-8") != 0) continue;
    for (const runtime::CatalogMessage& message : *messages) {
      if (!message.context.empty() || message.translations.empty()) continue;
      const auto name = english.find(message.original);
      if (name != english.end()) add(message.translations.front(), name->second);
    }
  }
  return names;
}

MailCountry CountryNames::OfComparable(const std::string& comparable) const {
  const auto at = names_.find(comparable);
  return at == names_.end() ? MailCountry::None : at->second;
}

std::vector<std::string> CountryCatalogues(const std::string& localeDirectory) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  for (fs::directory_iterator it(localeDirectory, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path path = it->path() / "LC_MESSAGES" / kCatalogueName;
    std::error_code ignored;
    if (fs::is_regular_file(path, ignored)) paths.push_back(path.string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

MailCountry CountryOfLine(std::string_view line) {
  const std::string name = ComparableName(line);
  if (!CouldBeName(name)) return MailCountry::None;
  if (std::find(kUnitedStates.begin(), kUnitedStates.end(), name) != kUnitedStates.end())
    return MailCountry::UnitedStates;
  // Loaded once, at the first line that could be a country: start-up reads none of it.
  static const CountryNames names =
      CountryNames::Load(kIsoCodesNames, CountryCatalogues(kLocaleDirectory));
  return names.OfComparable(name);
}

bool AddressedAbroad(const std::vector<std::string>& mailingLines) {
  for (auto line = mailingLines.rbegin(); line != mailingLines.rend(); ++line) {
    if (line->find_first_not_of(" \t") == std::string::npos) continue;
    return CountryOfLine(*line) == MailCountry::Abroad;
  }
  return false;
}

}  // namespace quamo::print::barcode
