/*
 * Checks how an address line is recognised as the name of a country, which decides whether mail
 * goes abroad. A line is first reduced to a comparable form, then looked up among the names of the
 * iso-codes package and their translations, and the last line that is not blank decides for the
 * whole address. Some tests use the package installed on the machine; the others build a tiny one
 * in a temporary directory, so that damaged entries and catalogues can be tried and the names
 * counted exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "print/barcode/Countries.h"
#include "support/MessageCatalogBytes.h"
#include "support/Seams.h"

namespace quamo::print::barcode {
namespace {

// Both sides of a comparison take this form, so spellings that differ only in case, accents or
// dots meet: "U.S.A." and "USA" give the same text. Commas stay, and letters of other alphabets
// are kept and raised to capitals. Blank text and text that is not valid UTF-8 both give an empty
// result.
TEST(Countries, NamesCompareWithoutCaseAccentsDotsAndSurroundingBlanks) {
  const struct {
    const char* text;
    const char* comparable;
  } cases[] = {
      {"Germany", "GERMANY"},
      {"  \xC3\x96sterreich \t", "OSTERREICH"},  // Österreich
      {"U.S.A.", "USA"},                         //
      {"United   States", "UNITED STATES"},      // blanks inside made one
      {"\xC4\x8C"
       "esk\xC3\xA1 republika",
       "CESKA REPUBLIKA"},  // Česká republika
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "LODZ"},                              // Łódź: a stroke too
      {"T\xC3\xBCrk\xC4\xB1ye", "TURKIYE"},  // Türkıye: dotless i
      {"Wei\xC3\x9F"
       "russland",
       "WEISSRUSSLAND"},  // ß
      {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x91\xCE\x94\xCE\x91"},
      {"Espa\xC3\xB1"
       "a\xC2\xA0",
       "ESPANA"},  // no-break space around
      {"Virgin Islands, U.S.", "VIRGIN ISLANDS, US"},
      {"   ", ""},
      {"\xFF"
       "GERMANY",
       ""},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ComparableName(c.text), c.comparable);
  }
}

// The names of the iso-codes package on this machine (scripts/test installs it).
TEST(Countries, TheSystemsNamesInEveryLanguage) {
  ASSERT_TRUE(std::filesystem::exists(kIsoCodesNames)) << "the iso-codes package is not installed";
  using enum MailCountry;
  // A line counts only when the whole of it is a country's name, so a town with its postal code
  // gives None. The territories listed as UnitedStates have entries of their own in the package
  // but are domestic mail.
  const struct {
    const char* line;
    MailCountry country;
  } cases[] = {
      {"GERMANY", Abroad},
      {"DEUTSCHLAND", Abroad},
      {"\xC3\x96STERREICH", Abroad},  // ÖSTERREICH
      {"ESPA\xC3\x91"
       "A",
       Abroad},  // ESPAÑA
      {"\xC4\x8C"
       "ESK\xC3\x81 REPUBLIKA",
       Abroad},  // ČESKÁ REPUBLIKA
      {"Czech Republic", Abroad},
      {"POLSKA", Abroad},
      {"United Kingdom", Abroad},
      {"CANADA", Abroad},
      {"Nederland", Abroad},
      {"r\xC3\xA9publique tch\xC3\xA8que", Abroad},                          // république tchèque
      {"\xD0\xA3\xD0\xBA\xD1\x80\xD0\xB0\xD1\x97\xD0\xBD\xD0\xB0", Abroad},  // Україна
      {"South Korea", Abroad},
      {"USA", UnitedStates},
      {"U.S.A.", UnitedStates},
      {"United States", UnitedStates},
      {"UNITED STATES OF AMERICA", UnitedStates},
      {"Vereinigte Staaten", UnitedStates},
      {"PUERTO RICO", UnitedStates},
      {"Guam", UnitedStates},
      {"Virgin Islands, U.S.", UnitedStates},
      {"American Samoa", UnitedStates},
      {"Northern Mariana Islands", UnitedStates},
      {"PALAU", UnitedStates},  // a freely associated state: US ZIP codes, domestic mail
      {"ANYTOWN ST 12345", None},
      {"10115 BERLIN", None},
      {"Pat Receiver", None},
      {"", None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CountryOfLine(c.line), c.country);
  }
}

// Only one line is ever asked about: a country's name higher up is ignored when a town line
// follows it, while blank lines below the country are passed over. An address without lines is not
// abroad.
TEST(Countries, TheLastLineThatIsNotBlankDecides) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool abroad;
  } cases[] = {
      {"country last", {"Max Mustermann", "Unter den Linden 1", "10115 Berlin", "GERMANY"}, true},
      {"blank lines after it", {"Max Mustermann", "10115 Berlin", "Deutschland", "", "  "}, true},
      {"a country above the last line", {"Pat Receiver", "GERMANY", "ANYTOWN ST 12345", ""}, false},
      {"the United States last", {"Pat Receiver", "ANYTOWN ST 12345", "U.S.A."}, false},
      {"no country at all", {"Pat Receiver", "1 Main St", "ANYTOWN ST 12345-6789"}, false},
      {"nothing", {"", "", "", ""}, false},
      {"no lines", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AddressedAbroad(c.lines), c.abroad);
  }
}

// A package of two countries in a temporary directory, laid out as iso-codes lays it.
class CountryPackage : public ::testing::Test {
 protected:
  CountryPackage() {
    // Two entries are usable. One with a number as its code and one that is no object at all stand
    // beside them to show that a bad entry is skipped without losing the good ones.
    dir.Write("names.json", R"({"3166-1": [
        {"alpha_2": "FR", "name": "France", "official_name": "French Republic"},
        {"alpha_2": "US", "name": "United States", "official_name": "United States of America"},
        {"alpha_2": 7, "name": "Nowhere"},
        "not an entry"]})");
    std::filesystem::create_directories(dir / "locale/de/LC_MESSAGES");
    std::filesystem::create_directories(dir / "locale/fr/LC_MESSAGES");
    std::filesystem::create_directories(dir / "locale/xx/LC_MESSAGES");
    // A language directory without a catalogue, which must not turn up in the list of catalogues.
    std::filesystem::create_directories(dir / "locale/empty");
    // "Germany" is translated here but missing from the names above, so its translation has no
    // country to belong to.
    dir.Write("locale/de/LC_MESSAGES/iso_3166-1.mo",
              test::MessageCatalogBytes({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                         {"France", "Frankreich"},
                                         {"United States", "Vereinigte Staaten"},
                                         {"Germany", "Deutschland"}}));
    // Latin-1 bytes: not read as names.
    dir.Write("locale/fr/LC_MESSAGES/iso_3166-1.mo",
              test::MessageCatalogBytes({{"", "Content-Type: text/plain; charset=ISO-8859-1\n"},
                                         {"United States", "\xC9tats-Unis"},
                                         {"France", "R\xE9publique"}}));
    // Found by its path like the others, but its content cannot be read as a catalogue; loading
    // must go on without it.
    dir.Write("locale/xx/LC_MESSAGES/iso_3166-1.mo", "not a catalogue");
  }
  std::vector<std::string> Catalogues() const {
    return CountryCatalogues((dir / "locale").string());
  }
  test::TempDir dir;
};

TEST_F(CountryPackage, NamesAndTheirTranslations) {
  // The listing goes by path alone, in the order of the language names, and so includes the
  // catalogues that later yield nothing.
  EXPECT_EQ(Catalogues(),
            (std::vector<std::string>{(dir / "locale/de/LC_MESSAGES/iso_3166-1.mo").string(),
                                      (dir / "locale/fr/LC_MESSAGES/iso_3166-1.mo").string(),
                                      (dir / "locale/xx/LC_MESSAGES/iso_3166-1.mo").string()}));
  const CountryNames names = CountryNames::Load((dir / "names.json").string(), Catalogues());
  using enum MailCountry;
  EXPECT_EQ(names.Of("FRANCE"), Abroad);
  EXPECT_EQ(names.Of("french republic"), Abroad);
  EXPECT_EQ(names.Of("Frankreich"), Abroad);
  // The translation takes over the country of the English name it belongs to, here the United
  // States, and is found without regard to case.
  EXPECT_EQ(names.Of("vereinigte staaten"), UnitedStates);
  EXPECT_EQ(names.Of("Deutschland"), None) << "a translation of a name the list does not have";
  EXPECT_EQ(names.Of("Nowhere"), None) << "an entry without a code";
  EXPECT_EQ(names.Of("R\xC3\xA9publique"), None) << "a catalogue in another charset";
  // Four names come from the list, two for each country, and two translations from the German
  // catalogue: 4 + 2 = 6. The French and the unreadable catalogue add none.
  EXPECT_EQ(names.size(), 6u);
}

// Missing or damaged data is no error: the list is simply empty and each line looked up in it
// gives None.
TEST_F(CountryPackage, WithoutThePackageNoLineNamesACountry) {
  const std::string missing = (dir / "none.json").string();
  // The catalogues are there, but a translation counts only through a name of the list, so without
  // the list they contribute nothing.
  EXPECT_EQ(CountryNames::Load(missing, Catalogues()).size(), 0u);
  EXPECT_EQ(CountryNames::Load(missing, Catalogues()).Of("France"), MailCountry::None);
  EXPECT_TRUE(CountryCatalogues((dir / "no-locale").string()).empty());
  // The text breaks off inside its first entry. Although that entry's code and name are already
  // complete, nothing is taken from a file that does not parse as a whole.
  dir.Write("broken.json", R"({"3166-1": [{"alpha_2": "FR", "name": "France")");
  EXPECT_EQ(CountryNames::Load((dir / "broken.json").string(), Catalogues()).size(), 0u);
  // The names without their translations still count.
  const CountryNames english = CountryNames::Load((dir / "names.json").string(), {});
  EXPECT_EQ(english.Of("France"), MailCountry::Abroad);
  EXPECT_EQ(english.Of("Frankreich"), MailCountry::None);
}

}  // namespace
}  // namespace quamo::print::barcode
