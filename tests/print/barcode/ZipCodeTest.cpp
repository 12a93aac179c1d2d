#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/AddressFile.h"
#include "print/barcode/ZipCode.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "shell/AddressEditor.h"
#include "shell/ErrorRecovery.h"
#include "support/TestSession.h"

namespace quamo::print::barcode {
namespace {

TEST(DigitValue, DigitsCountTheirValueEverythingElseZero) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(digitValue(c), c - '0');
  for (char c : std::string(" -A/:x\xff\x00", 8)) EXPECT_EQ(digitValue(c), 0) << int(c);
}

// The bar code of an address file as the editor finds it after saving: from the
// lines the one reader of the file gives, shown at row 15.
class ZipCode : public test::SessionTest {
 protected:
  static void ExtractZipCode(std::string& barcode, const std::string& fileName) {
    barcode = ZipBarcode(address::LoadAddressFile(runtime::Files(), fileName).lines);
    shell::ShowBarcodeResult(barcode);
  }
  std::string Extract(const std::string& fileBytes, std::string barcode = "") {
    dir.Write("ZIP.ADD", fileBytes);
    ExtractZipCode(barcode, "ZIP.ADD");
    return barcode;
  }
  static std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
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
    console.Cls();
    EXPECT_EQ(Extract(c.file), c.barcode);
    EXPECT_EQ(Row(15, 32, 6 + std::string(c.barcode).size() + 1),
              "===" + std::string(c.barcode) + "=== ");
  }
}

TEST_F(ZipCode, OffIsReplacedOnEveryCall) {
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN 12345"), "OFF0"), "123455");
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN"), "1234567895"), "NONE FOUND0");
}

TEST_F(ZipCode, ShownAtRow15InTheCurrentColoursAndNothingElseChanges) {
  console.Color(1, 7);
  console.Locate(15, 1);
  console.Print(std::string(80, '.'));
  console.Color(14, 2);
  Extract(Address("", "", "ANYTOWN 12345-6789"));
  EXPECT_EQ(Row(15), std::string(31, '.') + "===1234567895===" + std::string(33, '.'));
  EXPECT_EQ(CellAt(15, 32).fg, 14);
  EXPECT_EQ(CellAt(15, 32).bg, 2);
  EXPECT_EQ(CellAt(15, 47).fg, 14);
  EXPECT_EQ(CellAt(15, 48).fg, 1);
  EXPECT_EQ(console.CursorRow(), 16);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(ZipCode, MissingFileGoesToTheErrorHandlerInModuleAddress) {
  std::string barcode = "OFF0";
  try {
    ExtractZipCode(barcode, "NOFILE.ADD");
    FAIL() << "no error";
  } catch (const runtime::FatalError& error) {
    EXPECT_EQ(error.code, 53);
    EXPECT_EQ(error.module, "ADDRESS");
  }
  EXPECT_EQ(barcode, "OFF0");

  // With the program's handler the default file is written and the open runs again.
  program.settings.addressFileName = "NOFILE.ADD";
  runtime::InstallErrorHandler(shell::HandlerFor(program));
  ExtractZipCode(barcode, "NOFILE.ADD");
  EXPECT_EQ(barcode, "NONE FOUND0");
  EXPECT_EQ(dir.Read("NOFILE.ADD").size(), 25u);
}

TEST_F(ZipCode, AFailedReadIsRetriedAsOneStep) {
  runtime::InstallErrorHandler(
      [](const runtime::ProgramError&) { return runtime::Recovery::Retry; });
  files.FailOn({test::FailingFileSystem::Op::Read, "ZIP.ADD", 57, "", 1, 3});
  EXPECT_EQ(Extract(Address("", "", "ANYTOWN 12345")), "123455");
  EXPECT_EQ(files.Failed(), 1);
}

}  // namespace
}  // namespace quamo::print::barcode
