/*
 * Checks the two line-based formats and the choice of a format. A text list is cut into records at
 * blank lines, whereas an address file yields exactly one record, its lines five to eight, each
 * kept in its place. The last tests call FormatOf directly with a name and a ByteInput, to see
 * when the name decides and when the first line of the content does. As in the other list tests,
 * the input lives in strings and the expected lines are in code page 437.
 */
#include <gtest/gtest.h>

#include "support/Lists.h"

namespace quamo::lists {
namespace {

using test::ErrorOf;
using test::Lines;
using test::LinesOf;
using test::ReadAll;

// A line of blanks or tabs separates records like an empty one, and several in a row count as one
// separator. Control characters become blanks, so the trailing \x01 is trimmed away. The arrow
// U+2190 is the glyph of byte 0x1B in code page 437; converting it by glyph would put a real Esc
// into the printer data, hence the "?".
TEST(TextList, RecordsBetweenBlankLines) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty", "", {}},
      {"only blank lines", "\n \n\t\n", {}},
      {"two records, LF",
       "Ann Example\n12 Elm St\nSpringfield, IL 62704\n\nBob\n1 Main\nTown 12345\n",
       {{"Ann Example", "12 Elm St", "Springfield, IL 62704"}, {"Bob", "1 Main", "Town 12345"}}},
      {"CR LF, several blank lines, blanks trimmed",
       "\r\n\r\n  Ann  \r\n12 Elm\r\n \r\n\r\nBob\r\nx\r\n",
       {{"Ann", "12 Elm"}, {"Bob", "x"}}},
      {"lone CR, last line without end", "a\rb\r\rc\rd", {{"a", "b"}, {"c", "d"}}},
      {"byte order mark", "\xEF\xBB\xBFJ\xC3\xBCrgen\nx\n", {{"J\x81rgen", "x"}}},
      {"code page 437 line", "J\x81rgen\nx\n", {{"J\x81rgen", "x"}}},
      {"tab inside a line is a blank", "a\tb\nc\n", {{"a b", "c"}}},
      {"no printer command from a list: Esc and the glyph of Esc",
       "a\x1b"
       "E\xE2\x86\x90&l0H\nx\x01\n",
       {{"a E?&l0H", "x"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(ReadAll(ListFormat::Text, c.bytes)), c.lines) << c.what;
}

TEST(TextList, NumbersLinesAndUtf8) {
  auto records = ReadAll(ListFormat::Text, "\nA\nB\n\n\nC \xE2\x82\xAC\nD\nE\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].number, 1u);
  EXPECT_EQ(records[0].line, 2u);
  EXPECT_EQ(records[1].number, 2u);
  EXPECT_EQ(records[1].line, 6u);
  // The euro sign has no glyph in code page 437: "?" on the envelope, kept in UTF-8.
  EXPECT_EQ(records[1].lines[0], "C ?");
  // Both forms of a record keep the same line order, so index 0 is the same line in each.
  EXPECT_EQ(records[1].utf8[0], "C \xE2\x82\xAC");
  EXPECT_TRUE(records[1].hasAddress);
  EXPECT_FALSE(records[1].abroad);
  // One line is taken as the name, so there is no address.
  EXPECT_FALSE(ReadAll(ListFormat::Text, "Name alone\n")[0].hasAddress);
}

TEST(TextList, RecordTooLongIsARecordError) {
  const std::string bytes = "a\n" + std::string(kMaxRecordBytes + 10, 'x') + "\n\nb\nc\n";
  const RecordError e = ErrorOf<RecordError>(ListFormat::Text, bytes, "a record too long");
  EXPECT_EQ(e.record, 1u);
  EXPECT_EQ(e.line, 1u);
}

// Empty lines are kept and short files are filled up, so there are four strings in every case. A
// single filled line, as with "Pellimore", is not enough for an address.
TEST(AddressFileList, LinesFiveToEightInTheirPlaces) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
    bool hasAddress;
  } cases[] = {
      {"eight lines",
       "r1\r\nr2\r\nr3\r\nr4\r\nm1\r\nm2\r\nm3\r\n\r\n",
       {"m1", "m2", "m3", ""},
       true},
      {"short file", "r1\r\n\r\n\r\n\r\nPellimore\r\n", {"Pellimore", "", "", ""}, false},
      {"empty line kept in the block", "\n\n\n\n\nb\nc\nd\n", {"", "b", "c", "d"}, true},
      {"UTF-8 file",
       "\xEF\xBB\xBFr\n\n\n\nM\xC3\xBCller\nx\n\n\n",
       {"M\x81ller", "x", "", ""},
       true},
      {"code page 437 file", "r\n\n\n\nM\x81ller\nx\n", {"M\x81ller", "x", "", ""}, true},
      {"lines after the eighth ignored", "\n\n\n\na\nb\nc\nd\ne\nf\n", {"a", "b", "c", "d"}, true},
  };
  for (const Case& c : cases) {
    auto records = ReadAll(ListFormat::AddressFile, c.bytes);
    // Guards the access to records[0] below.
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].lines, c.lines) << c.what;
    EXPECT_EQ(records[0].hasAddress, c.hasAddress) << c.what;
  }
}

// Extensions are compared without regard to case and win over the content: contacts.csv stays CSV
// although it begins like a vCard. Only the last part of a path counts, so "dir.csv/list" has no
// extension. For "-" the first line decides, which is why the comma in the second line of Ann's
// record does not make it CSV.
TEST(ListFormat, ByExtensionThenByFirstLine) {
  struct Case {
    const char* name;
    std::string bytes;
    ListFormat format;
  } cases[] = {
      {"book.VCF", "", ListFormat::VCard},
      {"x.vcard", "", ListFormat::VCard},
      {"contacts.csv", "BEGIN:VCARD", ListFormat::Csv},
      {"a.tsv", "", ListFormat::Csv},
      {"QUAMO.ADD", "", ListFormat::AddressFile},
      {"list.txt", "name,city\n", ListFormat::Text},
      {"-", "\xEF\xBB\xBF\r\nbegin:vcard\r\n", ListFormat::VCard},
      {"-", "First Name;Last Name;City\n", ListFormat::Csv},
      {"-", "Name\tZip\n", ListFormat::Csv},
      {"-", "Ann Example\n12 Elm, Apt 4\n", ListFormat::Text},
      {"dir.csv/list", "Ann\n", ListFormat::Text},
  };
  for (const Case& c : cases) {
    ByteInput in(c.bytes);
    EXPECT_EQ(FormatOf(c.name, in), c.format) << c.name << " " << c.bytes;
  }
}

// The s suffix keeps the NUL bytes, where a plain literal would end at the first one. FF FE and FE
// FF are the byte order marks of UTF-16.
TEST(ListFormat, Utf16OrBinaryIsNoList) {
  using namespace std::string_literals;
  for (const std::string& bytes : {"\xFF\xFEN\0a\0m\0e\0,\0"s, "\xFE\xFF\0N\0a"s, "Ann\0Lee\n"s}) {
    for (const char* name : {"l.csv", "l.vcf", "l.txt", "-"}) {
      // A new input for each name, so no try depends on what an earlier one has read.
      ByteInput in(bytes);
      EXPECT_THROW(FormatOf(name, in), ListError) << name;
    }
  }
  // An address file is read as the screen reads it, whatever its bytes.
  const std::string nul = "A\0\n"s;
  ByteInput add(nul);
  EXPECT_EQ(FormatOf("QUAMO.ADD", add), ListFormat::AddressFile);
}

}  // namespace
}  // namespace quamo::lists
