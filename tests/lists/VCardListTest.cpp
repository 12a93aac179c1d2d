/*
 * Reads vCards of versions 2.1, 3.0 and 4.0 from strings and checks the envelope lines made from
 * them. The first tests compare against lines written by hand: whole exports under both address
 * choices, then small cards for names, escapes, folding and nesting. Another covers line numbers,
 * country flags and errors. The last test takes its expected values from elsewhere: it writes
 * cards and a Python script to a temporary directory, has the vobject library parse them, and
 * compares its tab-separated output with the records. That one needs python3 with vobject on the
 * machine.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "support/Lists.h"
#include "support/Seams.h"

namespace quamo::lists {
namespace {

using test::ErrorOf;
using test::Lines;
using test::LinesOf;
using test::ReadAll;

// Evolution and GNOME Contacts (3.0): TYPE parameters, LABEL beside ADR, folded lines.
const std::string kEvolution =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:pas-id-5E3A0B2C00000001\r\n"
    "FN:Ann Example\r\n"
    "N:Example;Ann;;;\r\n"
    "ORG:Acme\\, Inc.;Research\r\n"
    "X-EVOLUTION-FILE-AS:Example\\, Ann\r\n"
    "ADR;TYPE=WORK:;;1 Factory Rd;Springfield;IL;62701;USA\r\n"
    "LABEL;TYPE=WORK:1 Factory Rd\\nSpringfield\\, IL\\n62701\\nUSA\r\n"
    "ADR;TYPE=HOME:;Apt 4;12 Elm Street;Spring\r\n"
    " field;IL;62704;USA\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgF\r\n"
    " BQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/2wBDAQME\r\n"
    "END:VCARD\r\n";

// Android and Outlook (2.1): bare types, QUOTED-PRINTABLE with soft line breaks,
// CHARSET, LABEL only.
const std::string kAndroid =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
    "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5=\r\n"
    "=0AHinterhaus;Berlin;;10115;Deutschland\r\n"
    "TEL;CELL:+49 30 1234567\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N:Builder;Bob\r\n"
    "ORG:Builder & Sons\r\n"
    "LABEL;WORK;PREF;ENCODING=QUOTED-PRINTABLE:400 Yard Way=0D=0APortland, OR 97201=0D=0AUnited "
    "St=\r\n"
    "ates of America\r\n"
    "LABEL;HOME;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:9 Home Ln=0D=0AS=E4lem, OR 97301\r\n"
    "END:VCARD\r\n";

// Apple Contacts and iCloud (3.0): grouped properties, type=pref, lower case types.
const std::string kApple =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "PRODID:-//Apple Inc.//macOS 13.0//EN\n"
    "N:Appleseed;Johnny;;;\n"
    "FN:Johnny Appleseed\n"
    "item1.ADR;type=WORK;type=pref:;;1 Infinite Loop;Cupertino;CA;95014;United States\n"
    "item1.X-ABADR:us\n"
    "item2.ADR;type=HOME:;;2 Orchard Way;Cupertino;CA;95015;United States\n"
    "END:VCARD\n";

// vCard 4.0 (khard, Nextcloud): PREF=1, quoted TYPE lists, the LABEL parameter, a
// street of several values.
const std::string kFour =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:Cy Young\n"
    "ORG:Young & Co\n"
    "ADR;TYPE=\"home,voice\";LABEL=\"3 Rue X\\nParis\":;;3 Rue des Lilas,B\xC3\xA2timent "
    "B;Paris;;75001;France\n"
    "ADR;TYPE=work;PREF=1:;;;;;;\n"
    "END:VCARD\n"
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "FN:Dee Label\n"
    "ADR;LABEL=\"5 Main St\\nTroy\\, NY 12180\":;;;;;;\n"
    "END:VCARD\n";

// By default a home address wins even over one marked as preferred, as the Apple card shows with
// type=pref on its work address. A card with only one kind of address gives that one under either
// choice. In the 4.0 export the ADR with PREF=1 has nothing but empty parts and is passed over for
// the home address. The extended part of an ADR, such as "Apt 4", is printed after the street
// although it comes before it in the property.
TEST(VCardList, ApplicationExports) {
  struct Case {
    const char* what;
    // A reference to one of the exports above, which several cases read with different options.
    const std::string& bytes;
    ReadOptions options;
    // One inner list per card, in the order of the input. Bob's 2.1 card has no FN, so his name is
    // built from N, and the byte E4 of his ISO-8859-1 label comes out as \x84 in code page 437.
    Lines lines;
  } cases[] = {
      {"Evolution, home",
       kEvolution,
       {},
       {{"Ann Example", "Acme, Inc., Research", "12 Elm Street", "Apt 4",
         "Springfield, IL 62704"}}},
      {"Evolution, --adr work",
       kEvolution,
       {AddressChoice::Work},
       {{"Ann Example", "Acme, Inc., Research", "1 Factory Rd", "Springfield, IL 62701"}}},
      {"Android and Outlook 2.1",
       kAndroid,
       {},
       {{"J\x81rgen M\x81ller",
         "Hauptstra\xE1"
         "e 5",
         "Hinterhaus", "Berlin 10115", "Deutschland"},
        {"Bob Builder", "Builder & Sons", "9 Home Ln", "S\x84lem, OR 97301"}}},
      {"Outlook 2.1, --adr work: the label's country line left off",
       kAndroid,
       {AddressChoice::Work},
       {{"J\x81rgen M\x81ller",
         "Hauptstra\xE1"
         "e 5",
         "Hinterhaus", "Berlin 10115", "Deutschland"},
        {"Bob Builder", "Builder & Sons", "400 Yard Way", "Portland, OR 97201"}}},
      {"Apple, home", kApple, {}, {{"Johnny Appleseed", "2 Orchard Way", "Cupertino, CA 95015"}}},
      {"Apple, --adr work",
       kApple,
       {AddressChoice::Work},
       {{"Johnny Appleseed", "1 Infinite Loop", "Cupertino, CA 95014"}}},
      {"4.0",
       kFour,
       {},
       {{"Cy Young", "Young & Co", "3 Rue des Lilas", "B\x83timent B", "Paris 75001", "France"},
        {"Dee Label", "5 Main St", "Troy, NY 12180"}}},
  };
  // A mismatch is reported with the case's name and the loop goes on to the next.
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(ReadAll(ListFormat::VCard, c.bytes, c.options)), c.lines) << c.what;
}

// N lists family, given, additional, prefix and suffix, and the envelope puts them in speaking
// order: "Smith;Jane;Q.;Dr.;PhD" becomes "Dr. Jane Q. Smith PhD". Escapes are undone only after
// the value is split, so "\\;" gives a semicolon inside one part. Unfolding removes the line break
// and one blank or tab, which is why the folded name reads "AnnExample" without a gap.
TEST(VCardList, NamesEscapesAndCards) {
  struct Case {
    const char* what;
    // C++ escapes come on top of those of the card: four backslashes in the source are two in the
    // card and one on the envelope.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"N when FN is empty",
       "BEGIN:VCARD\nVERSION:3.0\nFN:\nN:Smith;Jane;Q.;Dr.;PhD\nADR:;;1 St;Troy;NY;12180;\n"
       "END:VCARD\n",
       {{"Dr. Jane Q. Smith PhD", "1 St", "Troy, NY 12180"}}},
      {"escaped semicolon and comma, backslash",
       "BEGIN:VCARD\nFN:A\\;B\nADR:;;1 St\\, Unit 2\\;rear;C:\\\\dir;;;\nEND:VCARD\n",
       {{"A;B", "1 St, Unit 2;rear", "C:\\dir"}}},
      {"no ADR, no LABEL", "BEGIN:VCARD\nFN:Only Name\nEND:VCARD\n", {{"Only Name"}}},
      {"a card inside a card (2.1 AGENT) is not the contact's",
       "BEGIN:VCARD\nVERSION:2.1\nFN:Boss\nAGENT:\nBEGIN:VCARD\nFN:Assistant\n"
       "ADR:;;9 Other;X;;;\nEND:VCARD\nADR:;;1 Main;Troy;NY;12180;\nEND:VCARD\n",
       {{"Boss", "1 Main", "Troy, NY 12180"}}},
      {"text between cards, a byte order mark, lower case",
       "\xEF\xBB\xBFjunk\nbegin:vcard\nfn:a\nend:vcard\n\nnoise\nBEGIN:VCARD\nFN:b\nEND:VCARD\n",
       {{"a"}, {"b"}}},
      {"tab folding", "BEGIN:VCARD\nFN:Ann\n\tExample\nEND:VCARD\n", {{"AnnExample"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(ReadAll(ListFormat::VCard, c.bytes)), c.lines) << c.what;
}

TEST(VCardList, RecordFactsAndErrors) {
  auto records = ReadAll(ListFormat::VCard, kEvolution + kFour);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].number, 1u);
  EXPECT_EQ(records[1].line, 15u);
  EXPECT_TRUE(records[0].hasAddress);
  // The address used ends in USA, which is not abroad; the next card's ends in France.
  EXPECT_FALSE(records[0].abroad);
  EXPECT_TRUE(records[1].abroad);
  // Index 3 follows the name, the organisation and the first street value; the second value of the
  // street has a line of its own.
  EXPECT_EQ(records[1].utf8[3], "B\xC3\xA2timent B");
  EXPECT_FALSE(ReadAll(ListFormat::VCard, "BEGIN:VCARD\nFN:x\nEND:VCARD\n")[0].hasAddress);

  const RecordError unended =
      ErrorOf<RecordError>(ListFormat::VCard, "BEGIN:VCARD\nFN:a\nEND:VCARD\nBEGIN:VCARD\nFN:b\n",
                           "a card without its end");
  EXPECT_EQ(unended.record, 2u);
  EXPECT_EQ(unended.line, 4u);
  // A photo of any size takes no memory; a name that long is an error.
  std::string photo = "BEGIN:VCARD\nFN:a\nPHOTO;ENCODING=b:";
  // Each turn adds a folded line of 38 bytes, about 760,000 bytes in all, and they belong to a
  // single PHOTO property.
  for (int i = 0; i < 20000; ++i) photo += "\n QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
  EXPECT_EQ(ReadAll(ListFormat::VCard, photo + "\nEND:VCARD\n").size(), 1u);
  // The name alone is one byte over kMaxRecordBytes, so the result does not depend on how the rest
  // of the card is counted.
  EXPECT_THROW(
      ReadAll(ListFormat::VCard,
              "BEGIN:VCARD\nFN:" + std::string(kMaxRecordBytes + 1, 'n') + "\nEND:VCARD\n"),
      RecordError);
}

// vobject, the vCard parser of khard, reads the same 3.0 and 4.0 cards: the name,
// the organisation and the parts of one of the card's addresses, put in the order of
// the mailing block, are the lines of each record.
const char* const kVobjectLines = R"(import sys, vobject
def values(v):
    return [x for x in (v if isinstance(v, list) else [v]) if x.strip()]
for card in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):
    print('CARD')
    print('NAME\t' + card.fn.value)
    if hasattr(card, 'org'):
        print('ORG\t' + ', '.join(values(card.org.value)))
    for a in card.contents.get('adr', []):
        v = a.value
        lines = values(v.street) + values(v.extended) + values(v.box)
        city = ' '.join(values(v.city))
        region = ' '.join(values(v.region))
        code = ' '.join(values(v.code))
        cityline = city + (', ' if city and region else '') + region
        cityline += (' ' if cityline and code else '') + code
        lines += [cityline] if cityline else []
        country = ' '.join(values(v.country))
        if country and country.replace('.', '').replace(' ', '').lower() not in (
                'us', 'usa', 'unitedstates', 'unitedstatesofamerica'):
            lines.append(country)
        if lines:
            print('ADR\t' + '\t'.join(lines))
)";

// Splits at tabs and keeps empty fields. The condition is <= so that a tab at the end gives a last
// empty field, and an empty line still gives one field, which makes f[0] valid for any line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t from = 0; from <= line.size();) {
    // Without a further tab, find returns npos, and min turns that into the end of the line.
    size_t to = std::min(line.find('\t', from), line.size());
    fields.push_back(line.substr(from, to - from));
    // Steps over the tab. After the last field this is size + 1, which ends the loop: for "A\tB",
    // from is 0, 2 and then 4 with a size of 3.
    from = to + 1;
  }
  return fields;
}

TEST(VCardList, AgreesWithVobject) {
  test::TempDir dir;
  // The added card joins several rules in one: a post office box, a folded street, an escaped
  // semicolon in the organisation and a country that must be printed.
  const std::string cards = kEvolution + kApple + kFour +
                            "BEGIN:VCARD\nVERSION:3.0\nFN:Eve Folded\nORG:Eve\\; Co;Sales\n"
                            "ADR;TYPE=HOME:PO Box 9;;77 Lo\n ng Road;Lee;MA;01238;Canada\n"
                            "END:VCARD\n";
  dir.Write("cards.vcf", cards);
  dir.Write("lines.py", kVobjectLines);
  const std::string command = "/usr/bin/python3 " + (dir / "lines.py").string() + " " +
                              (dir / "cards.vcf").string() + " > " + (dir / "out").string();
  // Runs through the shell, which sends the script's output to the file "out". Without that output
  // there is nothing to compare, so the test stops.
  ASSERT_EQ(system(command.c_str()), 0) << "python3-vobject is not installed";
  // What vobject found in one card. It keeps every address that has any text, since the script
  // does not choose between home and work as the reader does.
  struct Card {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> addresses;
  };
  std::vector<Card> parsed;
  std::istringstream out(dir.Read("out"));
  for (std::string line; std::getline(out, line);) {
    std::vector<std::string> f = Fields(line);
    // The script prints CARD before anything else of a card, so parsed.back() exists when the
    // lines below use it.
    if (f[0] == "CARD") parsed.emplace_back();
    if (f[0] == "NAME" || f[0] == "ORG") parsed.back().names.push_back(f[1]);
    // Skips the tag in f[0]; the remaining fields are the address lines in envelope order.
    if (f[0] == "ADR") parsed.back().addresses.emplace_back(f.begin() + 1, f.end());
  }
  auto records = ReadAll(ListFormat::VCard, cards);
  // Both lists are walked with the same index below, so their sizes must agree first.
  ASSERT_EQ(records.size(), parsed.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // The UTF-8 form is compared, because the script's text has not been converted to code page
    // 437.
    const std::vector<std::string>& lines = records[i].utf8;
    const std::vector<std::string>& names = parsed[i].names;
    // Makes sure the iterators below stay within lines: the names come first, and what remains is
    // the address.
    ASSERT_GE(lines.size(), names.size()) << "card " << i + 1;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + names.size()), names)
        << "card " << i + 1;
    const std::vector<std::string> address(lines.begin() + names.size(), lines.end());
    if (parsed[i].addresses.empty()) continue;  // an address from a LABEL alone
    // One match is enough, as the script does not mark which address is wanted. ApplicationExports
    // checks the choice itself; this loop checks that the lines are complete and in order.
    bool found = false;
    for (const auto& a : parsed[i].addresses) found = found || a == address;
    EXPECT_TRUE(found) << "card " << i + 1 << ": " << testing::PrintToString(address);
  }
  // The added card is last in the input, so it is the last record. Its street is printed before
  // the post office box, the escaped semicolon stays in "Eve; Co", and the unescaped one separates
  // the department, which is joined with a comma.
  EXPECT_EQ(records.back().lines,
            (std::vector<std::string>{"Eve Folded", "Eve; Co, Sales", "77 Long Road", "PO Box 9",
                                      "Lee, MA 01238", "Canada"}));
}

}  // namespace
}  // namespace quamo::lists
