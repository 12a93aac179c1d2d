/*
 * Checks the bytes that draw a POSTNET bar code on a PCL printer. The drawing functions write into
 * a channel that keeps both the byte stream and the separate write attempts, and the tests compare
 * these with strings spelled out here or built from patterns of F (tall) and H (short) bars. The
 * last two tests make one write fail, with and without an error handler, and pick it by its place
 * in the sequence of writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/barcode/Postnet.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "shell/ErrorRecovery.h"
#include "shell/Program.h"
#include "support/PostnetBytes.h"
#include "support/TestSession.h"

namespace quamo::print::barcode {
namespace {

namespace pn = test::postnet;

// Keeps every write attempt apart; the attempt numbered `failAt` sends its first
// `partial` bytes and then fails as a printer out of paper.
class RecordingChannel : public runtime::OutputChannel {
 public:
  // The attempt is stored before the failure check, so its number is attempts.size() - 1 and a
  // resent piece gets the next number. The failure therefore strikes once and the retry goes
  // through.
  void Write(std::string_view piece) override {
    attempts.emplace_back(piece);
    if (static_cast<int>(attempts.size()) - 1 == failAt) {
      bytes.append(piece.substr(0, partial));
      throw runtime::ProgramError(runtime::code::kOutOfPaper, "LPT1    ");
    }
    bytes.append(piece);
  }
  void Close() override {}

  std::vector<std::string> attempts;
  std::string bytes;
  // Attempts count from 0, so -1 matches none of them.
  int failAt = -1;
  size_t partial = 0;
};

struct BarcodeCase {
  std::string barcode;
  std::string bars;  // the digit table read by hand, one group per character
  // Total bytes: 23 of set-up, 69 for each of the two frame bars, 315 a character and 5 at the
  // end. Six characters give 23 + 138 + 1890 + 5 = 2056.
  size_t size;
};

TEST(Postnet, BarcodeStringsGiveTheirBarsByteForByte) {
  const BarcodeCase cases[] = {
      {"123455", "HHHFF HHFHF HHFFH HFHHF HFHFH HFHFH", 2056},
      {"1234567895", "HHHFF HHFHF HHFFH HFHHF HFHFH HFFHH FHHHF FHHFH FHFHH HFHFH", 3316},
      {"000000", "FFHHH FFHHH FFHHH FFHHH FFHHH FFHHH", 2056},
      // A blank or a hyphen is drawn as the digit 0, as the check digit counts it.
      {"1 2 34", "HHHFF FFHHH HHFHF FFHHH HHFFH HFHHF", 2056},
      {"-12340", "FFHHH HHHFF HHFHF HHFFH HFHHF FFHHH", 2056},
      {"", "", 166},
  };
  for (const BarcodeCase& c : cases) {
    RecordingChannel out;
    DrawPostnetBarcode(out, c.barcode);
    EXPECT_EQ(out.bytes.size(), c.size) << c.barcode;
    EXPECT_EQ(out.bytes, pn::Barcode(c.bars)) << c.barcode;
  }
}

TEST(Postnet, StartsWithTheRasterSetUp) {
  const unsigned char first[] = {0x1B, 0x2A, 0x74, 0x33, 0x30, 0x30, 0x52, 0x1B,
                                 0x26, 0x61, 0x39, 0x30, 0x50, 0x1B, 0x2A, 0x72,
                                 0x33, 0x46, 0x1B, 0x2A, 0x62, 0x32, 0x4D};
  RecordingChannel out;
  DrawPostnetBarcode(out, "123455");
  // Stops the test on a short stream, where the subtraction below would wrap around.
  ASSERT_GE(out.bytes.size(), sizeof first);
  EXPECT_EQ(out.bytes.substr(0, sizeof first), std::string(std::begin(first), std::end(first)));
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - 5), "\x1b&a0P");
}

TEST(Postnet, EachCommandAndEachRasterRowIsOneWrite) {
  // The length is passed because the tall row holds zero bytes, at which a plain C string would
  // end. Unpacked it is 07 FF FF FF FF FC, 41 black dots; the short row is 07 FF FC, 17 dots.
  const std::string tallRow("\x1b*b6W\x00\x07\xFD\xFF\x00\xFC", 11);
  const std::string shortRow("\x1b*b4W\x02\x07\xFF\xFC", 9);
  const std::vector<std::string> tall = {"\x1b*r1A", tallRow, tallRow,    tallRow,
                                         tallRow,    tallRow, "\x1b*b9Y", "\x1b*rB"};
  const std::vector<std::string> half = {"\x1b*r1A", shortRow, shortRow,   shortRow,
                                         shortRow,   shortRow, "\x1b*b9Y", "\x1b*rB"};
  RecordingChannel full, shortBar, whole;
  DrawFullBar(full);
  DrawHalfBar(shortBar);
  EXPECT_EQ(full.attempts, tall);
  EXPECT_EQ(shortBar.attempts, half);

  DrawPostnetBarcode(whole, "");
  std::vector<std::string> expected = {"\x1b*t300R", "\x1b&a90P", "\x1b*r3F", "\x1b*b2M"};
  expected.insert(expected.end(), tall.begin(), tall.end());
  expected.insert(expected.end(), tall.begin(), tall.end());
  expected.push_back("\x1b&a0P");
  EXPECT_EQ(whole.attempts, expected);
}

class PostnetPrinterFault : public test::SessionTest {};

TEST_F(PostnetPrinterFault, FailedRowIsSentAgainFromItsFirstByte) {
  runtime::InstallErrorHandler(shell::HandlerFor(program));
  // Queued before drawing, because the handler runs inside the drawing call.
  keys.Key("\r");
  RecordingChannel out;
  // Attempt 6 is the second raster row of the opening frame bar.
  out.failAt = 6;
  out.partial = 3;
  DrawPostnetBarcode(out, "123455");

  ASSERT_GT(out.attempts.size(), 7u);
  EXPECT_EQ(out.attempts[6], out.attempts[7]) << "the same piece again";
  std::string expected = pn::Barcode("HHHFF HHFHF HHFFH HFHHF HFHFH HFHFH");
  // The three bytes the printer took before failing stay in front of the resent row.
  size_t rowStart = 23 + 5 + 11;
  expected.insert(rowStart, expected.substr(rowStart, 3));
  EXPECT_EQ(out.bytes, expected);
  EXPECT_EQ(program.state.errorCount, 1);
  EXPECT_EQ(Row(12, 18, 21), "PROBLEM WITH LPT1    ");
}

TEST_F(PostnetPrinterFault, UnhandledFailureNamesTheBarcodeModule) {
  RecordingChannel out;
  // Attempts 0 to 3 are the set-up, so this is the first command of the opening frame bar.
  out.failAt = 4;
  try {
    DrawPostnetBarcode(out, "123455");
    FAIL() << "the failure must end the drawing";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kOutOfPaper);
    EXPECT_EQ(e.module, "BARCODE");
  }
}

}  // namespace
}  // namespace quamo::print::barcode
