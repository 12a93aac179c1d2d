#pragma once
// Whether a mailing address goes abroad: its last line names a country other than the
// United States. The names are those of Debian's iso-codes package (ISO 3166-1: name,
// official and common name) and their translations in every language it has, read at
// run time; without the package no line names a country.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quamo::print::barcode {

enum class MailCountry {
  None,          // not a country's name
  UnitedStates,  // the United States, or a place its ZIP codes serve
  Abroad,        // any other country
};

// The form in which names are compared: capitals, no accents, no dots, blanks
// around it dropped and those inside it made one. Empty for text that is not UTF-8.
std::string ComparableName(std::string_view utf8);

// Country names, each in its comparable form.
class CountryNames {
 public:
  // The names of `namesJson` (iso-codes' iso_3166-1.json) and their translations in
  // the message catalogues `catalogues` (its iso_3166-1.mo files). A file that is
  // missing or cannot be read adds nothing.
  static CountryNames Load(const std::string& namesJson,
                           const std::vector<std::string>& catalogues);

  MailCountry Of(std::string_view utf8) const { return OfComparable(ComparableName(utf8)); }
  // The same for a name already in its comparable form.
  MailCountry OfComparable(const std::string& comparable) const;
  size_t size() const { return names_.size(); }

 private:
  std::unordered_map<std::string, MailCountry> names_;
};

// Where the iso-codes package keeps the names and their catalogues.
inline constexpr const char* kIsoCodesNames = "/usr/share/iso-codes/json/iso_3166-1.json";
inline constexpr const char* kLocaleDirectory = "/usr/share/locale";
// The catalogues of the names, one a language: DIRECTORY/LANG/LC_MESSAGES/iso_3166-1.mo.
std::vector<std::string> CountryCatalogues(const std::string& localeDirectory);

// The country `line` (UTF-8) names. The package's names are loaded at the first line
// that could be one (not blank, no digit, not one of the United States' own short
// names), once.
MailCountry CountryOfLine(std::string_view line);

// Whether the mailing address `mailingLines` (UTF-8, top to bottom) goes abroad: its
// last line that is not blank names a country other than the United States.
bool AddressedAbroad(const std::vector<std::string>& mailingLines);

}  // namespace quamo::print::barcode
