/*
 * Feeds gettext catalogues to ReadMessageCatalog and checks the messages it returns. One set of
 * pairs is the source of the images built in memory: the first test reads it back in both byte
 * orders, the second spoils a good image in one way at a time and expects no result. The last test
 * reads a catalogue compiled by msgfmt, so the reader is not checked only against the tests' own
 * writer.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "runtime/MessageCatalog.h"
#include "support/MessageCatalogBytes.h"

namespace quamo::runtime {
namespace {

using test::MessageCatalogBytes;

// Each pair holds an original and its translation as the catalogue stores them. The byte \x04
// parts a context from its original. A NUL parts singular from plural, so those strings need an
// explicit length: 4 + 1 + 5 = 10 for file and files. The literal is split after \x96 because the
// f that follows would be read as another hex digit.
const test::CatalogPairs kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\nLanguage: de\n"},
    {"Germany", "Deutschland"},
    {"menu\x04Open",
     "\xC3\x96"
     "ffnen"},
    {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
};

TEST(MessageCatalog, MessagesContextsAndPluralsInEitherByteOrder) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const auto messages = ReadMessageCatalog(MessageCatalogBytes(kPairs, bigEndian));
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 4u);
    EXPECT_EQ((*messages)[1].original, "Germany");
    EXPECT_EQ((*messages)[1].translations, std::vector<std::string>{"Deutschland"});
    EXPECT_EQ((*messages)[2].context, "menu");
    EXPECT_EQ((*messages)[2].original, "Open");
    EXPECT_EQ((*messages)[3].original, "file");
    EXPECT_EQ((*messages)[3].originalPlural, "files");
    EXPECT_EQ((*messages)[3].translations, (std::vector<std::string>{"Datei", "Dateien"}));
    EXPECT_EQ(CatalogCharset(*messages), "UTF-8");
  }
}

TEST(MessageCatalog, WhatIsNoCatalogueGivesNothing) {
  const std::string good = MessageCatalogBytes(kPairs);
  // Overwrites four bytes in a copy of the good image, lowest byte first: patched(4, 0x00020000)
  // puts 00 00 02 00 at offsets 4 to 7.
  auto patched = [&](size_t at, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // The first string's table entry is at 28; the strings follow both tables.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a header cut short", good.substr(0, 19)},
      {"another magic number", patched(0, 0x12345678)},
      {"major revision 2", patched(4, 0x00020000)},
      {"more messages than the file could hold", patched(8, 0x10000000)},
      {"a table beyond the end", patched(12, static_cast<uint32_t>(good.size()))},
      {"a string beyond the end", patched(32, static_cast<uint32_t>(good.size()))},
      {"a string without its NUL", good.substr(0, good.size() - 1)},
      {"a length past the end", patched(28, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadMessageCatalog(c.bytes));
  }
  EXPECT_TRUE(ReadMessageCatalog(patched(4, 0x00010001))) << "minor revisions read alike";
}

TEST(MessageCatalog, ReadsTheCatalogueGettextItselfWrote) {
  // The German names of the iso-codes package, compiled by msgfmt.
  std::ifstream in("/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo", std::ios::binary);
  ASSERT_TRUE(in) << "the iso-codes package is not installed";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const auto messages = ReadMessageCatalog(bytes.str());
  ASSERT_TRUE(messages);
  EXPECT_GT(messages->size(), 249u);
  EXPECT_EQ(CatalogCharset(*messages), "UTF-8");
  std::map<std::string, std::string> german;
  // A message without a translation makes at(0) throw, which fails the test.
  for (const CatalogMessage& m : *messages) german[m.original] = m.translations.at(0);
  EXPECT_EQ(german["Germany"], "Deutschland");
  EXPECT_EQ(german["Austria"], "\xC3\x96sterreich");
  EXPECT_EQ(german["United States"], "Vereinigte Staaten");
}

}  // namespace
}  // namespace quamo::runtime
