/*
 * Checks how a ZIP code is found in an address file, given its check digit, shown on the screen
 * and printed as bars. Most tests write a file into the session's directory, load its lines, pass
 * them to ZipBarcode and compare the string, whose last character is the check digit. One test
 * takes whole addresses through the editor, the main menu and the print job instead, to show that
 * mail abroad gets no bars. The last ones cover a missing file and a failed read, where the result
 * depends on which error handler is installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "shell/AddressEditor.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainMenu.h"
#include "support/PostnetBytes.h"
#include "support/TestSession.h"

namespace quamo::print::barcode {
namespace {

TEST(DigitValue, DigitsCountTheirValueEverythingElseZero) {
  // The check digit brings the digit sum up to a multiple of ten: 1+2+3+4+5 = 15 needs 5, so 12345
  // becomes 123455.
  for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(digitValue(c), c - '0');
  // '/' and ':' are the neighbours of '0' and '9' in ASCII, and \xff is negative where char is
  // signed. The length 8 keeps the final NUL in the string.
  for (char c : std::string(" -A/:x\xff\x00", 8)) EXPECT_EQ(digitValue(c), 0) << int(c);
}

// The bar code of an address file as the editor finds it after saving: from the
// lines the one reader of the file gives, shown at row 15.
class ZipCode : public test::SessionTest {
 protected:
  static void ExtractZipCode(std::string& barcode, const std::string& fileName) {
    // The assignment comes last, so a load that throws leaves the caller's old bar code in place;
    // the missing file test relies on this.
    barcode = ZipBarcode(address::LoadAddressFile(runtime::Files(), fileName).lines);
    shell::ShowBarcodeResult(barcode);
  }
  // `barcode` is the value held before the call, so a test can show that it gets replaced.
  std::string Extract(const std::string& fileBytes, std::string barcode = "") {
    dir.Write("ZIP.ADD", fileBytes);
    ExtractZipCode(barcode, "ZIP.ADD");
    return barcode;
  }
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    // The last line gets its CR LF too; cases that need an unfinished last line append it
    // themselves.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  }
  // Lines 1-5 of an address with `six`, `seven` and `eight` below them.
  static std::string Address(const std::string& six, const std::string& seven,
                             const std::string& eight) {
    return Lines(
        {"Jo Sender", "1 Main St", "SMALLTOWN ST 99999", "", "Pat Receiver", six, seven, eight});
  }
};

TEST_F(ZipCode, SearchAndCheckDigit) {
  struct Case {
    const char* name;
    std::string file;
    const char* barcode;
  } cases[] = {
      {"ZIP+4", Address("", "", "ANYTOWN ST 12345-6789"), "1234567895"},
      {"five digits", Address("", "", "ANYTOWN ST 12345"), "123455"},
      {"all zeros", Address("", "", "ANYTOWN ST 00000"), "000000"},
      {"none", Address("2 Elm St", "", "ANYTOWN"), "NONE FOUND0"},
      {"line 7", Address("", "ANYTOWN ST 12345", ""), "123455"},
      {"line 6", Address("ANYTOWN ST 12345", "", "USA"), "123455"},
      {"line 8 wins over 7 and 6", Address("11111", "22222", "33333"), "333335"},
      {"line 7 wins over 6", Address("11111", "22222", "USA"), "222220"},
      {"rightmost wins", Address("", "", "ROOM 12345 ANYTOWN 54321"), "543215"},
      {"trailing blanks", Address("", "", "ANYTOWN ST 12345    "), "123455"},
      {"ZIP+4 alone on its line", Address("", "", "12345-6789"), "1234567895"},
      {"hyphen too close to the start", Address("", "", "AB-1234"), "-12340"},
      {"hyphen with letters before it", Address("", "", "ABCDE-1234"), "ABCDE12340"},
      {"characters between are not examined", Address("", "", "PO BOX 1 2 3"), "1 2 34"},
      {"blank instead of the hyphen", Address("", "", "ANYTOWN ST 12345 6789"), "5 6784"},
      {"a short line 8 is skipped", Address("", "ANYTOWN 12345", "1234"), "123455"},
      {"exactly five digits", Address("", "", "98765"), "987655"},
      {"line 5 is never examined", Lines({"", "", "", "", "ANYTOWN 12345", "", "", ""}),
       "NONE FOUND0"},
      {"the return address is never examined",
       Lines({"12345", "12345-6789", "SMALLTOWN 12345", "12345", "Pat", "", "", ""}),
       "NONE FOUND0"},
      {"fewer than six lines", Lines({"", "", "", "", "ANYTOWN 12345"}), "NONE FOUND0"},
      {"empty file", "", "NONE FOUND0"},
      {"lines after the eighth are ignored", Address("", "", "") + Lines({"ANYTOWN 12345"}),
       "NONE FOUND0"},
      {"last line without CR LF", Lines({"", "", "", "", "", "", ""}) + "ANYTOWN 12345-6789",
       "1234567895"},
      {"NUL bytes are skipped by the reader",
       Address("", "",
               std::string("AT 12\0"
                           "345",
                           9)),
       "123455"},
      {"short file: line 6 is the last", Lines({"", "", "", "", "Pat", "TOWN 24680"}), "246800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the longer result of an earlier case, which would otherwise fill the blank expected
    // after the closing signs.
    console.Cls();
    EXPECT_EQ(Extract(c.file), c.barcode);
    EXPECT_EQ(Row(15, 32, 6 + std::string(c.barcode).size() + 1),
              "===" + std::string(c.barcode) + "=== ");
  }
}

// Mailing blocks as the editor saves them, in UTF-8 as Linux editors write them (one in
// code page 437): the bar code the menu then shows, and the bars the job prints. Mail
// abroad has none, whatever digits its postcode or street number has.
TEST_F(ZipCode, MailAbroadHasNoUsBarcodeOnTheMenuOrInTheJob) {
  // The bars of the first five digits only; each case adds the rest and the check digit.
  const std::string k12345 = "HHHFF HHFHF HHFFH HFHHF HFHFH";
  const struct {
    const char* name;
    // Literals are split after some \x escapes because a following letter such as e or d would be
    // read as another hex digit.
    std::vector<std::string> mailing;  // lines 5 to 8
    const char* barcode;
    std::string bars;  // empty: the job has no raster at all
  } cases[] = {
      {"US, five digits",
       {"Pat Receiver", "1 Main St", "ANYTOWN ST 12345", ""},
       "123455",
       k12345 + " HFHFH"},
      {"US, ZIP+4",
       {"Pat Receiver", "1 Main St", "", "ANYTOWN ST 12345-6789"},
       "1234567895",
       k12345 + " HFFHH FHHHF FHHFH FHFHH HFHFH"},
      {"US, USA last",
       {"Pat Receiver", "1 Main St", "ANYTOWN ST 12345", "USA"},
       "123455",
       k12345 + " HFHFH"},
      {"US, U.S.A. above a blank line",
       {"Pat Receiver", "ANYTOWN ST 12345-6789", "u.s.a.", ""},
       "1234567895",
       k12345 + " HFFHH FHHHF FHHFH FHFHH HFHFH"},
      {"US territory",
       {"Pat Receiver", "1 Calle Luna", "SAN JUAN PR 00901", "PUERTO RICO"},
       "009010",
       "FFHHH FFHHH FHFHH FFHHH HHHFF FFHHH"},
      {"Germany",
       {"Max Mustermann", "Unter den Linden 1", "10115 Berlin", "GERMANY"},
       "NONE FOUND0",
       ""},
      {"Germany in German above a blank line",
       {"Erika Musterfrau", "51147 K\xC3\xB6ln", "DEUTSCHLAND", ""},
       "NONE FOUND0",
       ""},
      {"Austria in German, code page 437",
       {"Anna Huber",
        "Landstra\xE1"
        "er Hauptstra\xE1"
        "e 71-73",
        "1030 Wien", "\x99STERREICH"},
       "NONE FOUND0",
       ""},
      {"France, CEDEX",
       {"Soci\xC3\xA9t\xC3\xA9 Exemple", "12 rue de la Paix", "75002 PARIS CEDEX 02", "FRANCE"},
       "NONE FOUND0",
       ""},
      {"Czech Republic, letters code page 437 lacks",
       {"Jan Nov\xC3\xA1k",
        "V\xC3\xA1"
        "clavsk\xC3\xA9 n\xC3\xA1m\xC4\x9Bst\xC3\xAD 1",
        "110 00 Praha 1",
        "\xC4\x8C"
        "ESK\xC3\x81 REPUBLIKA"},
       "NONE FOUND0",
       ""},
      {"Poland",
       {"Jan Kowalski", "ul. Piotrkowska 104",
        "90-001 \xC5\x81\xC3\xB3"
        "d\xC5\xBA",
        "POLSKA"},
       "NONE FOUND0",
       ""},
      {"United Kingdom",
       {"Mr J Smith", "10 Downing Street", "LONDON SW1A 2AA", "UNITED KINGDOM"},
       "NONE FOUND0",
       ""},
      {"Canada, a street number",
       {"Jane Doe", "12345 Yonge Street", "TORONTO ON M4W 1A5", "CANADA"},
       "NONE FOUND0",
       ""},
      {"Netherlands",
       {"Gemeente Den Haag", "Postbus 12600", "2500 DJ DEN HAAG", "NEDERLAND"},
       "NONE FOUND0",
       ""},
      {"a country in lower case with accents",
       {"Juan P\xC3\xA9rez", "Av. Reforma 12345", "06600 Ciudad de M\xC3\xA9xico", "m\xC3\xA9xico"},
       "NONE FOUND0",
       ""},
  };
  program.settings.addressFileName = "MAIL.ADD";
  // The job goes to a file that the test can read back. All cases share it, so a foreign case
  // after a US one passes only if each job replaces the last.
  program.settings.outputDevice = "QUAMO.PRT";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"Jo Sender", "1 Main St", "SMALLTOWN ST 99999", ""};
    lines.insert(lines.end(), c.mailing.begin(), c.mailing.end());
    WriteAddressFile("MAIL.ADD", lines);
    keys.Key("\x1b");  // Esc on line 5: the editor saves and finds the bar code
    shell::EditAddressBlock(program, 5, 12, 8, 16, 31);
    EXPECT_EQ(program.settings.barcode, c.barcode);

    keys.Key("x");
    shell::MainMenuScreen(program);
    const std::string barcode = c.barcode;
    // The menu shows the check digit apart: 123455 reads "12345 check 5", and NONE FOUND0 reads
    // "NONE FOUND check 0".
    const std::string shown =
        "(8) Barcode " + barcode.substr(0, barcode.size() - 1) + " check " + barcode.back();
    EXPECT_EQ(Row(15, 40, static_cast<int>(shown.size())), shown);

    print::PrintEnvelope(runtime::Files(), program.settings);
    const std::string job = dir.Read("QUAMO.PRT");
    // Without this check an empty job would pass as one without raster graphics.
    EXPECT_NE(job.find("SMALLTOWN ST 99999"), std::string::npos) << "the job was printed";
    if (c.bars.empty())
      EXPECT_EQ(job.find("\x1b*r"), std::string::npos) << "no raster graphics";
    else
      EXPECT_NE(job.find(test::postnet::Barcode(c.bars)), std::string::npos);
  }
}

TEST_F(ZipCode, OffIsReplacedOnEveryCall) {
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN 12345"), "OFF0"), "123455");
  // An earlier ZIP code must not survive a search that finds nothing, or the next envelope would
  // carry the wrong bars.
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN"), "1234567895"), "NONE FOUND0");
}

TEST_F(ZipCode, ShownAtRow15InTheCurrentColoursAndNothingElseChanges) {
  console.Color(1, 7);
  console.Locate(15, 1);
  console.Print(std::string(80, '.'));
  // The second colour pair tells the cells written by the call from the dots already there. The
  // result takes 3 + 10 + 3 = 16 cells, columns 32 to 47, so column 48 still has the first colour.
  console.Color(14, 2);
  Extract(Address("", "", "ANYTOWN 12345-6789"));
  EXPECT_EQ(Row(15), std::string(31, '.') + "===1234567895===" + std::string(33, '.'));
  EXPECT_EQ(CellAt(15, 32).fg, 14);
  EXPECT_EQ(CellAt(15, 32).bg, 2);
  EXPECT_EQ(CellAt(15, 47).fg, 14);
  EXPECT_EQ(CellAt(15, 48).fg, 1);
  // The cursor has moved on to the start of the next row.
  EXPECT_EQ(console.CursorRow(), 16);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(ZipCode, MissingFileGoesToTheErrorHandlerInModuleAddress) {
  std::string barcode = "OFF0";
  try {
    ExtractZipCode(barcode, "NOFILE.ADD");
    FAIL() << "no error";
  } catch (const runtime::FatalError& error) {
    // No handler is installed yet, so the error ends the call as a FatalError that names the
    // module.
    EXPECT_EQ(error.code, 53);
    EXPECT_EQ(error.module, "ADDRESS");
  }
  EXPECT_EQ(barcode, "OFF0");

  // With the program's handler the default file is written and the open runs again.
  program.settings.addressFileName = "NOFILE.ADD";
  runtime::InstallErrorHandler(shell::HandlerFor(program));
  ExtractZipCode(barcode, "NOFILE.ADD");
  // The file written by the handler holds no ZIP code, so the repeated load succeeds and the
  // search finds nothing.
  EXPECT_EQ(barcode, "NONE FOUND0");
  EXPECT_EQ(dir.Read("NOFILE.ADD").size(), 25u);
}

TEST_F(ZipCode, AFailedReadIsRetriedAsOneStep) {
  // This handler asks for a retry whatever the error, so the test ends only because the read stops
  // failing.
  runtime::InstallErrorHandler(
      [](const runtime::ProgramError&) { return runtime::Recovery::Retry; });
  files.FailOn({test::FailingFileSystem::Op::Read, "ZIP.ADD", 57, "", 1, 3});
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN 12345")), "123455");
  // Shows that the failure really happened; the right bar code alone would also come from a read
  // without a fault.
  EXPECT_EQ(files.Failed(), 1);
}

}  // namespace
}  // namespace quamo::print::barcode
