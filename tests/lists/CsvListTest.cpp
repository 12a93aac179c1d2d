/*
 * Feeds CSV exports held in strings to ReadAll and compares the lines of every record it returns
 * with lines written out by hand. The long constants imitate whole exports of real applications,
 * while the second test uses small lists that each show one rule of columns, delimiters or
 * quoting. Both are tables of cases run by one loop, so a new case is a new row. The remaining
 * tests look at the other facts of a record, such as its line number and its country flag, and at
 * the errors that end a reading. Expected lines are in code page 437, whatever the encoding of the
 * input.
 */
#include <gtest/gtest.h>

#include "support/Lists.h"

namespace quamo::lists {
namespace {

using test::ErrorOf;
using test::Lines;
using test::LinesOf;
using test::ReadAll;

// Shaped like the exports of each application: their header rows as they write them,
// their quoting and line ends.
const std::string kGoogle =
    "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last "
    "Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,Organization "
    "Title,Organization Department,Birthday,Notes,Photo,Labels,E-mail 1 - Label,E-mail 1 - "
    "Value,Phone 1 - Label,Phone 1 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - "
    "Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal "
    "Code,Address 1 - Country,Address 1 - Extended Address,Address 2 - Label,Address 2 - "
    "Formatted,Address 2 - Street,Address 2 - City,Address 2 - PO Box,Address 2 - "
    "Region,Address 2 - Postal Code,Address 2 - Country,Address 2 - Extended Address\n"
    "Ann,,Example,,,,Dr.,,,,\"Acme, Inc.\",Chemist,,,,,* myContacts,* Home,ann@example.com,"
    "Mobile,+1 217 555 0100,Work,\"1 Factory Rd\nSpringfield, IL 62701\",1 Factory "
    "Rd,Springfield,,IL,62701,United States,,Home,\"12 Elm Street\nApt 4\nSpringfield, IL "
    "62704\",\"12 Elm Street\nApt 4\",Springfield,,IL,62704,US,\n"
    "J\xC3\xBCrgen,,M\xC3\xBCller,,,,,,,,,,,,,,* myContacts,,,,,Home,\"Hauptstra\xC3\x9F"
    "e 5\n10115 Berlin\nGermany\",,,,,,,,,,,,,,,,\n";

// Every field is quoted, even the empty ones, and the rows end in CR LF. The second row has no
// person and no home address, so its envelope must open with the company and take the business
// address under either choice.
const std::string kOutlook =
    "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\","
    "\"Department\",\"Job Title\",\"Business Street\",\"Business Street 2\",\"Business Street "
    "3\",\"Business City\",\"Business State\",\"Business Postal Code\",\"Business "
    "Country/Region\",\"Home Street\",\"Home Street 2\",\"Home Street 3\",\"Home City\",\"Home "
    "State\",\"Home Postal Code\",\"Home Country/Region\",\"Other Street\",\"E-mail "
    "Address\",\"Notes\"\r\n"
    "\"Mr.\",\"Bob\",\"Q.\",\"Builder\",\"Jr.\",\"Builder & Sons\",\"\",\"Owner\",\"400 Yard "
    "Way\",\"Suite 2\",\"\",\"Portland\",\"OR\",\"97201-1234\",\"United States of "
    "America\",\"9 Home Ln\",\"\",\"\",\"Salem\",\"OR\",\"97301\",\"\",\"\",\"bob@example.com\","
    "\"says \"\"hi\"\"\"\r\n"
    "\"\",\"\",\"\",\"\",\"\",\"Acme Corp\",\"\",\"\",\"1 Acme Plaza\",\"\",\"\",\"Duluth\","
    "\"MN\",\"55802\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// The header ends in a comma, which makes a last column without a name. Carol has only a home
// address and Dan only a work address, so one reading tests both the wanted address and the
// fallback. Carol's ZIP code 02101 must stay text to keep its leading zero.
const std::string kThunderbird =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work "
    "Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home "
    "City,Home State,Home ZipCode,Home Country,Work Address,Work Address 2,Work City,Work "
    "State,Work ZipCode,Work Country,Job Title,Department,Organization,Web Page 1,Web Page "
    "2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,Notes,\r\n"
    "Carol,Danvers,Carol Danvers,,carol@example.com,,,,,,,,77 Sky Rd,,Boston,MA,02101,,,,,,,,"
    ",,,,,,,,,,,,,\r\n"
    "Dan,Ng,Dan Ng,,,,,,,,,,,,,,,,5 Work St,Floor 3,Austin,TX,73301,USA,,,Ng Consulting,,,,,,,,"
    ",,,\r\n";

// In the Google export Address 1 is Work and Address 2 is Home for Ann, so the choice has to
// follow the label and not the position. Names of the United States are dropped from the block:
// "US" and "United States of America" leave no line. The byte \x81 is u with umlaut and \xE1 is
// sharp s in code page 437; the literal is split after \xE1 because the "e" that follows would
// otherwise be read as part of the hex escape.
TEST(CsvList, ApplicationExports) {
  struct Case {
    const char* what;
    // Refers to a constant above, so the same export can be read under several options without a
    // copy.
    const std::string& bytes;
    // Empty braces give the default options, under which the home address comes first.
    ReadOptions options;
    // One inner list per record, in the order of the rows; a missing or surplus record fails the
    // comparison too.
    Lines lines;
  } cases[] = {
      {"Google Contacts, home address by its label",
       kGoogle,
       {},
       {{"Dr. Ann Example", "Acme, Inc.", "12 Elm Street", "Apt 4", "Springfield, IL 62704"},
        {"J\x81rgen M\x81ller",
         "Hauptstra\xE1"
         "e 5",
         "10115 Berlin", "Germany"}}},
      {"Google Contacts, --adr work",
       kGoogle,
       {AddressChoice::Work},
       {{"Dr. Ann Example", "Acme, Inc.", "1 Factory Rd", "Springfield, IL 62701"},
        {"J\x81rgen M\x81ller",
         "Hauptstra\xE1"
         "e 5",
         "10115 Berlin", "Germany"}}},
      {"Outlook, home address first",
       kOutlook,
       {},
       {{"Mr. Bob Q. Builder Jr.", "Builder & Sons", "9 Home Ln", "Salem, OR 97301"},
        {"Acme Corp", "1 Acme Plaza", "Duluth, MN 55802"}}},
      {"Outlook, --adr work",
       kOutlook,
       {AddressChoice::Work},
       {{"Mr. Bob Q. Builder Jr.", "Builder & Sons", "400 Yard Way", "Suite 2",
         "Portland, OR 97201-1234"},
        {"Acme Corp", "1 Acme Plaza", "Duluth, MN 55802"}}},
      {"Thunderbird, the other address where the wanted one is empty",
       kThunderbird,
       {},
       {{"Carol Danvers", "77 Sky Rd", "Boston, MA 02101"},
        {"Dan Ng", "Ng Consulting", "5 Work St", "Floor 3", "Austin, TX 73301"}}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and c.what tells which case it was.
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(ReadAll(ListFormat::Csv, c.bytes, c.options)), c.lines) << c.what;
}

// ReadAll is told only that the list is CSV, so the delimiter must come from the bytes themselves.
// The city line adapts to what is there: city, state and ZIP give "Dover, DE 19901", but without a
// state it is "Akron 44301" with no comma. A row of delimiters alone gives no record, and fields
// beyond the header's columns are ignored.
TEST(CsvList, GenericColumnsDelimitersAndQuoting) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"comma, LF",
       "name,company,street,address2,city,state,zip,country\n"
       "Ann,,12 Elm,Apt 4,Springfield,IL,62704,\n",
       {{"Ann", "12 Elm", "Apt 4", "Springfield, IL 62704"}}},
      {"semicolon, other spellings",
       "Name;Organisation;Address;City;Region;Postcode;Country\n"
       "Eve;Eve Ltd;1 High St;Leeds;;LS1 4AP;United Kingdom\n",
       {{"Eve", "Eve Ltd", "1 High St", "Leeds LS1 4AP", "United Kingdom"}}},
      {"tab, postal code",
       "Name\tStreet\tCity\tState\tPostal Code\n"
       "Fay\t2 Oak Ave\tDover\tDE\t19901\n",
       {{"Fay", "2 Oak Ave", "Dover, DE 19901"}}},
      {"quoted delimiter, doubled quotes, a line break in a field, CR LF",
       "name,street,city,zip\r\n"
       "\"Gus \"\"the Bus\"\" Grey\",\"1 Road, Unit 2\nRear door\",Akron,44301\r\n",
       {{"Gus \"the Bus\" Grey", "1 Road, Unit 2", "Rear door", "Akron 44301"}}},
      {"blank rows skipped, short rows, extra fields",
       "name,street,city\n\nHal,3 Lane\n,,\nIvy,4 Way,Reno,extra,fields\n",
       {{"Hal", "3 Lane"}, {"Ivy", "4 Way", "Reno"}}},
      {"byte order mark, UTF-8",
       "\xEF\xBB\xBFname,city\nZo\xC3\xAB,Z\xC3\xBCrich\n",
       {{"Zo\x89", "Z\x81rich"}}},
      {"code page 437", "name,city\nZo\x89,Z\x81rich\n", {{"Zo\x89", "Z\x81rich"}}},
      {"a quote inside an unquoted field", "name,city\nO\"Neil,Troy\n", {{"O\"Neil", "Troy"}}},
      {"a name that is the company", "name,company,city\nAcme,Acme,Troy\n", {{"Acme", "Troy"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesOf(ReadAll(ListFormat::Csv, c.bytes)), c.lines) << c.what;
}

TEST(CsvList, RecordFacts) {
  auto records = ReadAll(ListFormat::Csv,
                         "name,street,city,zip,country\n"
                         "Ann,\"1 A St\nBack\",Troy,12180,\n"
                         "Bob,,,,\n"
                         "Cy,9 Rue,Paris,75001,France\n");
  // Stops here on a wrong count, as the checks below index the records.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].number, 1u);
  EXPECT_EQ(records[0].line, 2u);
  EXPECT_EQ(records[1].line, 4u);  // the quoted line break counted
  EXPECT_TRUE(records[0].hasAddress);
  // A name alone still makes a record; the missing address is only marked, and the caller decides
  // what to do with it.
  EXPECT_FALSE(records[1].hasAddress);
  EXPECT_TRUE(records[2].abroad);
  // An empty country counts as domestic.
  EXPECT_FALSE(records[0].abroad);
}

// A header without a usable column fails the list as a whole with ListError, while trouble inside
// a row is a RecordError that carries the record's number and its first line.
TEST(CsvList, ListAndRecordErrors) {
  EXPECT_EQ(
      ErrorOf<ListError>(ListFormat::Csv, "phone,email\n1,a@b\n", "a header without a known column")
          .line,
      1u);
  const RecordError open =
      ErrorOf<RecordError>(ListFormat::Csv, "name,city\nA,B\n\"C,D\nE,F\n", "an unclosed quote");
  EXPECT_EQ(open.record, 2u);
  EXPECT_EQ(open.line, 3u);
  EXPECT_NE(open.reason.find("quote"), std::string::npos);
  // The quoted field holds kMaxRecordBytes characters by itself, so the name and the comma beside
  // it take the record over the limit.
  EXPECT_EQ(ErrorOf<RecordError>(ListFormat::Csv,
                                 "name,city\nA,\"" + std::string(kMaxRecordBytes, 'x') + "\"\n",
                                 "a record too long")
                .record,
            1u);
}

}  // namespace
}  // namespace quamo::lists
