/*
 * Checks the PCL job of an envelope byte for byte, and what the program does when the output
 * fails. A fixture writes an eight-line address file and points the settings at it; PrintEnvelope
 * produces the job, which is read back from the print file or port and compared with the bytes
 * that a builder assembles from the same figures. The fault tests attach a failing file system or
 * device, queue the keys that will answer the error box before printing starts, then look at the
 * bytes, the error count and the screen. The error handler and the attached file system are shared
 * state, so a test replaces them before it prints. The prompt shown ahead of printing is tested
 * last.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "print/PrintJob.h"
#include "printers/PrinterPorts.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "runtime/Numbers.h"
#include "runtime/Step.h"
#include "screen/Keyboard.h"
#include "shell/ErrorRecovery.h"
#include "shell/Program.h"
#include "shell/ReadyBox.h"
#include "support/PostnetBytes.h"
#include "support/TestSession.h"

namespace quamo::print {
namespace {

namespace pn = test::postnet;
using Op = test::FailingFileSystem::Op;

// Bars of 123455, the bar-code string of the address below, read from the digit table.
const std::string kBars123455 = pn::Barcode("HHHFF HHFHF HHFFH HFHHF HFHFH HFHFH");

// Line 2 and line 5 are empty; line 3 holds bytes above 127 that must pass unchanged.
const std::vector<std::string> kAddress = {
    "Ann Sender",   "",          "Gr\x81nweg 3 \xAB\xDB", "Springfield", "",
    "Bob Receiver", "1 Main St", "ANYTOWN ST 12345",
};

// Each address line after its horizontal move, with CR LF.
std::string Block(const std::string& move, size_t first) {
  // The eight address lines form two blocks of four, so first is 0 for the return address and 4
  // for the mailing address. An empty line still gets its move and CR LF, which keeps the lines
  // below it at their height. The move text carries its own blanks, as in " 90 ".
  std::string bytes;
  for (size_t i = first; i < first + 4; ++i) bytes += "\x1b&a" + move + "H" + kAddress[i] + "\r\n";
  return bytes;
}

// Base of the fixtures below: it prints into a file of the temporary directory, and a derived
// fixture or a single test changes just the settings it is about.
class PrintJob : public test::SessionTest {
 protected:
  PrintJob() {
    // The file must be there before a job is printed, since a missing address file is created with
    // other lines and the expected bytes would no longer match.
    WriteAddressFile("QUAMO.ADD", kAddress);
    program.settings.addressFileName = "QUAMO.ADD";
    program.settings.outputDevice = "QUAMO.PRT";
    // The string is ZIP code 12345 followed by its POSTNET check digit: 1+2+3+4+5 is 15, and 5
    // brings the sum to the next multiple of ten, 20.
    program.settings.barcode = "123455";
  }
};

// Spells out the whole default job as literals, independent of the Job builder that the other
// tests compare with, so that a mistake in the builder cannot hide one in the output.
TEST_F(PrintJob, WorkedExampleByteForByte) {
  // The literal is split between the escape byte and the letter E because E is a hexadecimal digit
  // and would otherwise be taken into the \x1b escape.
  std::string expected = std::string(
                             "\x1b"
                             "E\r\n") +
                         "\x1b&l1O\r\n"
                         "\x1b(10U\x1b(s1p1d12v0s3b4148T\r\n"
                         "\x1b&l3H\r\n"
                         "\x1b&l91A\r\n"
                         "\x1b&a 2061.999931335449 V"
                         "\x1b&a 2232 H" +
                         kBars123455 +
                         "\x1b(s12V"
                         "\x1b&l 8 C"
                         "\x1b(s0B"
                         "\x1b&a 720 V"
                         "\x1b&a 90 HAnn Sender\r\n"
                         "\x1b&a 90 H\r\n"
                         "\x1b&a 90 HGr\x81nweg 3 \xAB\xDB\r\n"
                         "\x1b&a 90 HSpringfield\r\n"
                         "\x1b(s16V"
                         "\x1b&l 10.66667 C"
                         "\x1b(s2B"
                         "\x1b&a 2232 V"
                         "\x1b&a 2232 H\r\n"
                         "\x1b&a 2232 HBob Receiver\r\n"
                         "\x1b&a 2232 H1 Main St\r\n"
                         "\x1b&a 2232 HANYTOWN ST 12345\r\n"
                         "\x1b&l0H\r\n"
                         "\x1b"
                         "E\r\n";
  PrintEnvelope(runtime::Files(), program.settings);
  EXPECT_EQ(dir.Read("QUAMO.PRT"), expected);
}

// The figures of one envelope size, worked out by hand from its inches.
struct LayoutCase {
  int16_t type;
  std::string page;  // page-size command
  // Positions are in decipoints, 720 to the inch, with the blanks around each number as the job
  // sends them. With a 16-point mailing address the bar code stands 10 plus 10 per point above the
  // mailing block: for type 1 that is 2232 - 10 - 160 = 2062, sent as 2061.999931335449. The
  // fraction is compared as text, so it has to stay exactly as it is.
  std::string returnTop, returnLeft, mailingTop, mailingLeft, barcodeTop;
};

// The job of the given pieces, in the order the printer needs them.
struct Job {
  // The defaults describe the job of envelope type 1 with untouched settings; a test overwrites
  // only the pieces its setting is expected to change.
  std::string typeface = "\x1b(s1p1d12v0s3b4148T";
  // Either empty or a whole command with its own CR LF, so that leaving out the copies leaves no
  // blank line behind.
  std::string copies;
  LayoutCase layout{1, "\x1b&l91A", " 720 ", " 90 ", " 2232 ", " 2232 ", " 2061.999931335449 "};
  bool barcode = true;
  std::string returnSize = "12", returnIndex = " 8 ";
  std::string mailingSize = "16", mailingIndex = " 10.66667 ";

  // Puts the pieces together in a fixed order: reset, orientation, typeface, copies, manual feed,
  // page size, bar code, return block, mailing block, and the closing commands. Size and line
  // spacing come ahead of each block because they hold until changed; the second block would
  // otherwise take over those of the first.
  std::string Bytes() const {
    std::string b = std::string(
                        "\x1b"
                        "E\r\n") +
                    "\x1b&l1O\r\n\x1b(10U" + typeface + "\r\n" + copies + "\x1b&l3H\r\n" +
                    layout.page + "\r\n";
    // The bar code shares its left edge with the mailing block. Without a bar code its two cursor
    // moves are absent too, not just the bars.
    if (barcode)
      b += "\x1b&a" + layout.barcodeTop + "V\x1b&a" + layout.mailingLeft + "H" + kBars123455;
    b += "\x1b(s" + returnSize + "V\x1b&l" + returnIndex + "C\x1b(s0B\x1b&a" + layout.returnTop +
         "V";
    b += Block(layout.returnLeft, 0);
    b += "\x1b(s" + mailingSize + "V\x1b&l" + mailingIndex + "C\x1b(s2B\x1b&a" + layout.mailingTop +
         "V";
    b += Block(layout.mailingLeft, 4);
    return b +
           "\x1b&l0H\r\n\x1b"
           "E\r\n";
  }
};

// Prints the six envelope types in turn into the same file. Each job must replace the one before
// it, because the file is compared as a whole.
TEST_F(PrintJob, EveryEnvelopeSizeHasItsPageAndPositions) {
  const LayoutCase cases[] = {
      {1, "\x1b&l91A", " 720 ", " 90 ", " 2232 ", " 2232 ", " 2061.999931335449 "},
      {2, "\x1b&l81A", " 90 ", " 720 ", " 1224 ", " 3024 ", " 1054.000034332275 "},
      {3, "\x1b&l81A", " 90 ", " 1620 ", " 1170 ", " 3420 ", " 1000 "},
      {4, "\x1b&l90A", " 90 ", " 90 ", " 1260 ", " 2520 ", " 1090 "},
      {5, "\x1b&l81A", " 90 ", " 2124 ", " 1224 ", " 3672 ", " 1054.000034332275 "},
      // No page size for the one-fold card: manual feed is asked for a second time.
      {6, "\x1b&l3H", " 1080 ", " 1800 ", " 3060 ", " 4140 ", " 2890 "},
  };
  for (const LayoutCase& c : cases) {
    program.settings.envelopeType = c.type;
    PrintEnvelope(runtime::Files(), program.settings);
    Job job;
    job.layout = c;
    EXPECT_EQ(dir.Read("QUAMO.PRT"), job.Bytes()) << "envelope type " << c.type;
  }
}

// Address lines held in memory give the job the file gives, for every envelope size and
// without reading the settings' address file (which here does not exist).
TEST_F(PrintJob, LinesHeldInMemoryGiveTheFilesJob) {
  struct Collect : runtime::OutputChannel {
    void Write(std::string_view piece) override { bytes.append(piece); }
    void Close() override {}
    std::string bytes;
  };
  // The same eight lines as the address file, divided where the file's reader divides them: four
  // for the return address, then four for the mailing address.
  const BlockLines returnLines = {kAddress[0], kAddress[1], kAddress[2], kAddress[3]};
  const BlockLines mailingLines = {kAddress[4], kAddress[5], kAddress[6], kAddress[7]};
  for (int16_t type = 1; type <= 6; ++type) {
    program.settings.envelopeType = type;
    program.settings.addressFileName = "QUAMO.ADD";
    PrintEnvelope(runtime::Files(), program.settings);
    // Switching to a name that does not exist makes any use of the file noticeable: PrintEnvelope
    // creates a missing address file, so the check after the loop would find it.
    program.settings.addressFileName = "NOWHERE.ADD";
    Collect out;
    WriteEnvelopeJob(program.settings, returnLines, mailingLines, out);
    EXPECT_EQ(out.bytes, dir.Read("QUAMO.PRT")) << "envelope type " << type;
  }
  EXPECT_FALSE(dir.Exists("NOWHERE.ADD"));
}

// A line's control bytes go out as transparent print data, so the printer prints their
// glyphs: a form feed ends no page, an escape sets no copies.
TEST_F(PrintJob, ControlBytesInALineGoOutAsTransparentData) {
  struct Collect : runtime::OutputChannel {
    void Write(std::string_view piece) override { bytes.append(piece); }
    void Close() override {}
    std::string bytes;
  };
  // The first line is split after the form feed because the F of "Form" is a hexadecimal digit and
  // would extend the \x0c escape.
  const BlockLines returnLines = {
      "Ann\x0c"
      "Form",
      "", "\x01\x02 and \x7f", ""};
  const BlockLines mailingLines = {"", "\x1b&l999X", "Bob\r\n", "12345"};
  Collect out;
  WriteEnvelopeJob(program.settings, returnLines, mailingLines, out);
  int piece = 0;
  // A run of neighbouring control bytes shares one ESC&p#X command, whose number is the count of
  // bytes that follow as data. The bytes 1 and 2 go out behind a 2, while the later 7F gets its
  // own 1. The CR LF inside "Bob" is data as well, so the line's real CR LF follows it.
  for (const char* sent :
       {"Ann\x1b&p1X\x0c"
        "Form\r\n",
        "\x1b&p2X\x01\x02 and \x1b&p1X\x7f\r\n", "\x1b&p1X\x1b&l999X\r\n", "Bob\x1b&p2X\r\n\r\n"})
    EXPECT_NE(out.bytes.find(sent), std::string::npos) << "piece " << piece++;
  // The prefix ESC&p1X is five bytes long, so the first place where the command text occurs must
  // lie exactly five bytes after the first prefix. An earlier, unprotected copy would break the
  // equation.
  EXPECT_EQ(out.bytes.find("\x1b&l999X\r\n"), out.bytes.find("\x1b&p1X\x1b&l999X") + 5);
  EXPECT_EQ(out.bytes.find("\x0c"), out.bytes.find("\x1b&p1X\x0c") + 5) << "no bare form feed";
}

// The cursor positions of a job (the numbers of every ESC&a...H and ESC&a...V) and the
// job with each of them replaced by its letter alone.
struct Positions {
  // In the order of the job, each with the letter H or V of its command, so that two jobs can be
  // compared entry by entry.
  std::vector<std::pair<char, double>> values;
  std::string rest;
};
// Walks the job once, taking out the number of each cursor command and copying all other bytes.
// From ESC&a 90 HAnn it stores the pair H, 90 and leaves ESC&aHAnn in the rest.
Positions PositionsOf(const std::string& job) {
  Positions p;
  for (size_t at = 0; at < job.size();) {
    if (job.compare(at, 3, "\x1b&a") == 0) {
      // P is searched for as well because ESC&a...P sets the print direction, not a position.
      // Without it the search would run past such a command to a later H or V and hand text that
      // is no number to stod.
      size_t end = job.find_first_of("HVP", at + 3);
      if (end != std::string::npos && job[end] != 'P') {
        p.values.emplace_back(job[end], std::stod(job.substr(at + 3, end - at - 3)));
        p.rest += job.substr(at, 3) + job[end];
        at = end + 1;
        continue;
      }
    }
    // Everything else is copied one byte at a time, including the start of an ESC&a command that
    // ended in P.
    p.rest += job[at++];
  }
  return p;
}

// A port's shift moves every cursor position of the job by exactly the shift, the bar
// code's included, and changes nothing else; one the shift would make negative is 0.
TEST_F(PrintJob, AShiftMovesEveryCursorPositionAndNothingElse) {
  // The shifts are in decipoints, like the positions. Besides mixed signs they cover an inch each
  // way: -720 takes the 90 of type 1's return block to -630, which must come out as 0, and its top
  // of 720 to exactly 0.
  struct Case {
    int right, down;
  } cases[] = {{57, -43}, {-43, 57}, {720, 720}, {-720, -720}, {1, 0}};
  for (int16_t type = 1; type <= 6; ++type) {
    program.settings.envelopeType = type;
    // The last case of the previous envelope type left a shift of 1 and 0 in the settings, so it
    // is cleared before the unshifted job is taken as the reference.
    program.settings.shift = {};
    PrintEnvelope(runtime::Files(), program.settings);
    const Positions plain = PositionsOf(dir.Read("QUAMO.PRT"));
    ASSERT_EQ(plain.values.size(), 12u);  // bar code, two blocks' tops, eight lines
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(type) + ", shift " + std::to_string(c.right) + " " +
                   std::to_string(c.down));
      program.settings.shift = {c.right, c.down, "as written"};
      PrintEnvelope(runtime::Files(), program.settings);
      const Positions moved = PositionsOf(dir.Read("QUAMO.PRT"));
      // With the numbers removed the two jobs must be identical, which shows that the shift
      // touches no size, spacing, text or bar.
      EXPECT_EQ(moved.rest, plain.rest);
      ASSERT_EQ(moved.values.size(), plain.values.size());
      for (size_t i = 0; i < plain.values.size(); ++i) {
        const auto [letter, value] = plain.values[i];
        EXPECT_EQ(moved.values[i].first, letter);
        // H positions move by the right part and V positions by the down part. For example 90 with
        // a shift of 57 becomes 147, and 720 with -43 becomes 677.
        const double want = std::max(0.0, value + (letter == 'H' ? c.right : c.down));
        EXPECT_NEAR(moved.values[i].second, want, 1e-9) << i;
      }
    }
  }
  // No shift: the bytes of the job as it always was.
  program.settings.envelopeType = 1;
  // A shift of zero that nevertheless carries a text must not leave a trace in the job.
  program.settings.shift = {0, 0, "0 0"};
  PrintEnvelope(runtime::Files(), program.settings);
  EXPECT_EQ(dir.Read("QUAMO.PRT"), Job().Bytes());
}

// Each row changes one or two settings and, beside them, the pieces of the expected job that must
// follow. A row with an empty second function says that the setting sends nothing of its own.
TEST_F(PrintJob, SettingsBecomeTheirCommands) {
  struct Case {
    const char* what;
    std::function<void(print::PrintSettings&)> set;
    std::function<void(Job&)> expect;
  } cases[] = {
      {"CG Times", [](auto& s) { s.typeface = "CG TIMES"; },
       [](Job& j) { j.typeface = "\x1b(s1p1d12v0s3b4101T"; }},
      {"a typeface not exactly UNIVERSE", [](auto& s) { s.typeface = "universe"; },
       [](Job& j) { j.typeface = "\x1b(s1p1d12v0s3b4101T"; }},
      {"copies 1", [](auto& s) { s.copies = "1"; }, [](Job&) {}},
      {"copies 0", [](auto& s) { s.copies = "0"; }, [](Job&) {}},
      {"copies empty", [](auto& s) { s.copies = ""; }, [](Job&) {}},
      {"copies without a number", [](auto& s) { s.copies = "many"; }, [](Job&) {}},
      {"copies 3", [](auto& s) { s.copies = "3"; }, [](Job& j) { j.copies = "\x1b&l3X\r\n"; }},
      {"copies sent as typed", [](auto& s) { s.copies = "2x"; },
       [](Job& j) { j.copies = "\x1b&l2xX\r\n"; }},
      {"bar code off", [](auto& s) { s.barcode = "OFF0"; }, [](Job& j) { j.barcode = false; }},
      {"no ZIP code", [](auto& s) { s.barcode = "NONE FOUND0"; },
       [](Job& j) { j.barcode = false; }},
      {"bar code not yet found", [](auto& s) { s.barcode = ""; },
       [](Job& j) { j.barcode = false; }},
      {"bar code starting with a hyphen", [](auto& s) { s.barcode = "-12340"; },
       [](Job& j) { j.barcode = false; }},
      {"13 points", [](auto& s) { s.mailingPointSize = "13"; },
       [](Job& j) {
         // The line index is the size times 8/12, here 13 * 8 / 12 = 8.67, and the bar code's top
         // follows the size too: 2232 - 10 - 130 = 2092.
         j.mailingSize = "13";
         j.mailingIndex = " 8.666666 ";
         j.layout.barcodeTop = " 2091.999931335449 ";
       }},
      {"6 and 34 points", [](auto& s) { s.returnPointSize = "6", s.mailingPointSize = "34"; },
       [](Job& j) {
         // Only the mailing size moves the bar code, to 2232 - 10 - 340 = 1882; the return size
         // changes just its own block's size and index.
         j.returnSize = "6", j.returnIndex = " 4 ";
         j.mailingSize = "34", j.mailingIndex = " 22.66667 ";
         j.layout.barcodeTop = " 1881.999931335449 ";
       }},
      // Sizes without a value above 0 keep six lines per inch; the text still goes out raw.
      {"empty return size", [](auto& s) { s.returnPointSize = ""; },
       [](Job& j) { j.returnSize = ""; }},
      {"return size 0", [](auto& s) { s.returnPointSize = "0"; },
       [](Job& j) { j.returnSize = "0"; }},
      {"negative return size", [](auto& s) { s.returnPointSize = "-5"; },
       [](Job& j) { j.returnSize = "-5"; }},
      {"letters as mailing size", [](auto& s) { s.mailingPointSize = "ab"; },
       [](Job& j) {
         // Letters count as size 0, so the index falls back to 8 and the bar code stands only the
         // fixed 10 above the block, at 2222.
         j.mailingSize = "ab", j.mailingIndex = " 8 ";
         j.layout.barcodeTop = " 2221.999931335449 ";
       }},
  };
  for (const Case& c : cases) {
    // Starts each case from default settings so that nothing set by an earlier case lasts. This
    // also wipes what the fixture set, hence the three assignments after it.
    program = shell::Program{};
    program.settings.addressFileName = "QUAMO.ADD";
    program.settings.outputDevice = "QUAMO.PRT";
    program.settings.barcode = "123455";
    c.set(program.settings);
    PrintEnvelope(runtime::Files(), program.settings);
    Job job;
    c.expect(job);
    EXPECT_EQ(dir.Read("QUAMO.PRT"), job.Bytes()) << c.what;
  }
}

TEST_F(PrintJob, PrinterPortsGetTheSameJob) {
  for (const char* port : {"LPT1", "LPT2"}) {
    program.settings.outputDevice = port;
    PrintEnvelope(runtime::Files(), program.settings);
    EXPECT_EQ(files.Written(port), Job().Bytes()) << port;
  }
  // The job goes to the port alone; the print file named by the fixture must not appear beside it.
  EXPECT_FALSE(dir.Exists("QUAMO.PRT"));
}

// The index counts 48ths of an inch, so 8 means six lines per inch. A size gives two thirds of its
// number, as in 12 to 8 and 9 to 6; leading blanks are skipped and letters after the number
// ignored. Results are compared in the text form in which the job sends them.
TEST(LineSpacing, MotionIndexOfAPointSize) {
  struct Case {
    const char* size;
    const char* index;
  } cases[] = {
      {"6", " 4 "},
      {"8", " 5.333333 "},
      {"12", " 8 "},
      {"13", " 8.666666 "},
      {"16", " 10.66667 "},
      {"34", " 22.66667 "},
      {" 9", " 6 "},
      {"16pt", " 10.66667 "},
      // No size above 0, or none that gives a finite index: six lines per inch.
      {"", " 8 "},
      {"ab", " 8 "},
      {"0", " 8 "},
      {"00", " 8 "},
      {"-5", " 8 "},
      {"-0", " 8 "},
      {"1e99", " 8 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runtime::NumberText(LineSpacing(c.size)), c.index) << '"' << c.size << '"';
}

// Writes into a string; the attempt numbered `failAt` sends two bytes and then
// fails as a printer out of paper.
class FlakyPrinter : public runtime::FileSystem {
 public:
  // Keeps only a reference, so the given file system must outlive this one. Input is passed on to
  // it, which lets a job still read its address file while its output is caught here.
  explicit FlakyPrinter(runtime::FileSystem& files) : files_(files) {}
  std::unique_ptr<runtime::InputChannel> OpenInput(const std::string& name) override {
    return files_.OpenInput(name);
  }
  std::unique_ptr<runtime::OutputChannel> OpenOutput(const std::string&,
                                                     runtime::OutputMode) override {
    return std::make_unique<Channel>(*this);
  }

  // Index into attempts, counted from 0 over all channels of this printer. With -1 no write fails.
  // A repeated piece has a new number, so the failure happens once.
  int failAt = -1;
  std::vector<std::string> attempts;
  std::string bytes;

 private:
  struct Channel : runtime::OutputChannel {
    explicit Channel(FlakyPrinter& p) : p(p) {}
    void Write(std::string_view piece) override {
      // Recorded before the check, so a failed piece is in the list too, followed by its
      // repetition.
      p.attempts.emplace_back(piece);
      if (static_cast<int>(p.attempts.size()) - 1 == p.failAt) {
        // The two bytes stay in the output as they would on paper, where nothing already sent can
        // be taken back.
        p.bytes.append(piece.substr(0, 2));
        throw runtime::ProgramError(runtime::code::kOutOfPaper, "LPT1    ");
      }
      p.bytes.append(piece);
    }
    void Close() override {}
    FlakyPrinter& p;
  };
  runtime::FileSystem& files_;
};

class PrinterFault : public PrintJob {
 protected:
  // With the program's handler installed a printer failure opens the problem box, waits for a key
  // and retries; the output goes to a printer port because a print file's errors are not retried.
  PrinterFault() {
    runtime::InstallErrorHandler(shell::HandlerFor(program));
    program.settings.outputDevice = "LPT1";
  }
};

TEST_F(PrinterFault, FailedPieceIsSentAgainFromItsFirstByteAndTheJobGoesOn) {
  const std::string job = Job().Bytes();
  FlakyPrinter clean(files);
  runtime::AttachFileSystem(&clean);
  PrintEnvelope(runtime::Files(), program.settings);
  ASSERT_EQ(clean.bytes, job);
  // The undisturbed run tells how many writes a job takes, which places the failures counted from
  // the end.
  const size_t pieces = clean.attempts.size();

  // The first piece, a raster row, an address line and the last piece.
  for (size_t k : {size_t{0}, size_t{14}, pieces - 7, pieces - 1}) {
    // The count runs on through a program's life, so it is reset to let each round expect exactly
    // one error.
    program.state.errorCount = 0;
    FlakyPrinter printer(files);
    printer.failAt = static_cast<int>(k);
    runtime::AttachFileSystem(&printer);
    // The answer to the box has to be queued before printing, as PrintEnvelope does not return
    // until the box is dealt with.
    keys.Key("\r");
    PrintEnvelope(runtime::Files(), program.settings);
    ASSERT_EQ(printer.attempts.size(), pieces + 1) << k;
    EXPECT_EQ(printer.attempts[k], printer.attempts[k + 1]) << k;
    if (k == 14) {
      EXPECT_EQ(printer.attempts[k].substr(0, 5), "\x1b*b6W");
    }
    if (k == pieces - 7) {
      EXPECT_EQ(printer.attempts[k], "Bob Receiver\r\n");
    }
    size_t offset = 0;
    for (size_t i = 0; i < k; ++i) offset += printer.attempts[i].size();
    std::string expected = job;
    // The job arrives complete except that the two bytes of the failed attempt precede the
    // repeated piece. When the receiver's name fails, for instance, the printer gets "BoBob
    // Receiver".
    expected.insert(offset, printer.attempts[k].substr(0, 2));
    EXPECT_EQ(printer.bytes, expected) << "failure at piece " << k;
    EXPECT_EQ(program.state.errorCount, 1);
    EXPECT_EQ(Row(12, 18, 21), "PROBLEM WITH LPT1    ");
    EXPECT_EQ(Row(18, 19, 17), "That's 1 Error(s)");
  }
  EXPECT_TRUE(keys.Empty());
}

TEST_F(PrinterFault, EachFailureCountsAndTheFifthEndsTheProgram) {
  files.FailOn({Op::Write, "LPT1", runtime::code::kDeviceTimeout, "LPT1    ", 5, 7});
  std::vector<std::string> counts;
  // Four boxes are answered, each read from the screen just before its Enter. The fifth failure
  // gets no key, because it ends the program instead of asking again.
  for (int i = 0; i < 4; ++i) keys.Then([&] { counts.push_back(Row(18, 19, 17)); }).Key("\r");
  const double start = clock.Seconds();
  EXPECT_THROW(PrintEnvelope(runtime::Files(), program.settings), runtime::ProgramEnd);
  EXPECT_EQ(counts, (std::vector<std::string>{"That's 1 Error(s)", "That's 2 Error(s)",
                                              "That's 3 Error(s)", "That's 4 Error(s)"}));
  EXPECT_EQ(files.Failed(), 5);
  EXPECT_GE(clock.Seconds() - start, 6.0) << "the stop box stays six seconds";
}

TEST_F(PrinterFault, FewerFailuresThanFiveStillPrintTheWholeJob) {
  // Four failures are one below the limit. These failed writes leave no bytes behind, so the port
  // holds the plain job.
  files.FailOn({Op::Write, "LPT1", runtime::code::kDeviceFault, "LPT1    ", 4, 3});
  keys.Key("\r").Key("\r").Key("\r").Key("\r");
  PrintEnvelope(runtime::Files(), program.settings);
  EXPECT_EQ(files.Written("LPT1"), Job().Bytes());
  EXPECT_EQ(program.state.errorCount, 4);
}

TEST_F(PrinterFault, FullDeviceShowsOutOfPaper) {
  // Writing to /dev/full fails as on a full disk, which gives a real device error; systems without
  // this device skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  runtime::DosFileSystem withFullPrinter(dir.path().string(),
                                         printers::DevicePortOpener({{"LPT2", {"/dev/full"}}}));
  runtime::AttachFileSystem(&withFullPrinter);
  program.settings.outputDevice = "LPT2";
  std::vector<std::string> boxes;
  for (int i = 0; i < 4; ++i)
    keys.Then([&] { boxes.push_back(Row(12, 18, 21) + "|" + Row(18, 19, 17)); }).Key("\r");
  EXPECT_THROW(PrintEnvelope(runtime::Files(), program.settings), runtime::ProgramEnd);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "PROBLEM WITH LPT2    |That's 1 Error(s)");
  EXPECT_EQ(boxes[3], "PROBLEM WITH LPT2    |That's 4 Error(s)");
  // The device name is padded with blanks to eight characters, the width in which the box shows
  // it.
  EXPECT_EQ(program.state.lastDevice, "LPT2    ");
}

TEST_F(PrinterFault, MissingDeviceIsADeviceFaultAndNoFileIsMade) {
  const std::string lp0 = (dir / "lp0").string();
  runtime::DosFileSystem noPrinter(dir.path().string(),
                                   printers::DevicePortOpener({{"LPT1", {lp0}}}));
  runtime::AttachFileSystem(&noPrinter);
  // Without a handler nothing shows a box or retries, so the error reaches the caller as a
  // FatalError whose fields can be checked.
  runtime::InstallErrorHandler(nullptr);
  try {
    PrintEnvelope(runtime::Files(), program.settings);
    FAIL() << "a missing printer must fail";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kDeviceFault);
    EXPECT_EQ(e.module, "PRINT");
    EXPECT_EQ(e.device, "LPT1    ");
  }
  // Opening a port must not create its device path; otherwise the job would vanish into an
  // ordinary file.
  EXPECT_FALSE(dir.Exists("lp0"));
}

TEST_F(PrinterFault, PrinterSwitchedOnAfterTheBoxGetsTheWholeJob) {
  const std::string lp0 = (dir / "lp0").string();
  runtime::DosFileSystem printerLater(dir.path().string(),
                                      printers::DevicePortOpener({{"LPT1", {lp0}}}));
  runtime::AttachFileSystem(&printerLater);
  int reader = -1;
  // The device appears while the box is open. The reading end must be opened before the Enter that
  // causes the retry, since a pipe opened for writing needs a reader, and O_NONBLOCK lets that
  // open return although nobody writes yet.
  keys.Then([&] {
        ASSERT_EQ(::mkfifo(lp0.c_str(), 0600), 0);
        reader = ::open(lp0.c_str(), O_RDONLY | O_NONBLOCK);
      })
      .Key("\r");
  PrintEnvelope(runtime::Files(), program.settings);
  ASSERT_GE(reader, 0);
  std::string received;
  char buffer[4096];
  ssize_t n;
  // Nothing empties the pipe during printing, so the job has to fit into its buffer. Once the
  // writer has closed, read returns the waiting bytes and then 0, which ends the loop.
  while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
    received.append(buffer, static_cast<size_t>(n));
  ::close(reader);
  EXPECT_EQ(received, Job().Bytes());
  EXPECT_EQ(program.state.errorCount, 1);
}

class PrintJobFiles : public PrintJob {
 protected:
  // Keeps the print file as output but installs the program's handler, to show which file errors
  // it resolves and which still end the job.
  PrintJobFiles() { runtime::InstallErrorHandler(shell::HandlerFor(program)); }
};

TEST_F(PrintJobFiles, MissingAddressFileIsCreatedAndItsLinesPrinted) {
  program.settings.addressFileName = "NEW.ADD";
  program.settings.barcode = "NONE FOUND0";
  PrintEnvelope(runtime::Files(), program.settings);
  ASSERT_TRUE(dir.Exists("NEW.ADD"));
  const std::string job = dir.Read("QUAMO.PRT");
  // The created file's own lines are printed in the same run, at the mailing block's left position
  // of type 1.
  EXPECT_NE(job.find("\x1b&a 2232 HPellimore\r\n"), std::string::npos);
  EXPECT_EQ(job.find("Ann Sender"), std::string::npos);
}

TEST_F(PrintJobFiles, AUtf8AddressFilePrintsItsCodePage437Glyphs) {
  // The first line goes to the return block and the fifth to the mailing block. In code page 437 é
  // is 82 and ü is 81; the euro sign has no place there and becomes a question mark.
  dir.Write("QUAMO.ADD", "Ren\xC3\xA9\n\n\n\n\xE2\x82\xAC M\xC3\xBCller\n\n\n\n9\n");
  program.settings.barcode = "NONE FOUND0";
  PrintEnvelope(runtime::Files(), program.settings);
  const std::string job = dir.Read("QUAMO.PRT");
  EXPECT_NE(job.find("HRen\x82\r\n"), std::string::npos);
  EXPECT_NE(job.find("H? M\x81ller\r\n"), std::string::npos);
  EXPECT_EQ(job.find("\xC3"), std::string::npos) << "no UTF-8 byte in the PC-8 job";
}

TEST_F(PrintJobFiles, ShortAddressFileEndsTheJobAsInputPastEnd) {
  // Six lines fill the return block and half of the mailing block, so the job runs out of input at
  // the seventh. The installed handler does not turn this into a retry.
  WriteAddressFile("QUAMO.ADD", {"one", "two", "three", "four", "five", "six"});
  try {
    PrintEnvelope(runtime::Files(), program.settings);
    FAIL() << "a short address file must end the job";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kInputPastEnd);
    EXPECT_EQ(e.module, "PRINT");
  }
}

TEST_F(PrintJobFiles, PrintFileThatCannotBeWrittenIsFatal) {
  // A directory under the print file's name makes opening it for writing fail, whatever the user's
  // rights.
  std::filesystem::create_directory(dir / "QUAMO.PRT");
  try {
    PrintEnvelope(runtime::Files(), program.settings);
    FAIL() << "a print file that cannot be opened must end the job";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kPathFileAccess);
  }
  EXPECT_EQ(program.state.errorCount, 1) << "a file error is no printer problem to retry";
}

class ReadyBox : public test::SessionTest {};

TEST_F(ReadyBox, AsksToLoadTheEnvelopeAndReturnsTheKey) {
  program.settings.copies = "3";
  // Escape, a letter and an extended key are all handed back unchanged in menuChoice; judging them
  // is left to the caller. The box of the last round stays on the screen for the checks below.
  for (const std::string& key : {std::string("\x1b"), std::string("x"), screen::ExtendedKey(59)}) {
    console.Cls();
    keys.Key(key);
    shell::ReadyToPrintScreen(program);
    EXPECT_EQ(program.state.menuChoice, key);
  }
  EXPECT_EQ(CellAt(10, 32).ch, 0xC9);
  EXPECT_EQ(CellAt(14, 62).ch, 0xBC) << "frame rows 10-14, columns 32-62";
  EXPECT_EQ(CellAt(15, 64).bg, 0);
  EXPECT_EQ(Row(11, 34, 25), "   PLACE ENVELOPE FACE-UP");
  EXPECT_EQ(Row(12, 34, 24), "    FLAP AWAY FROM PANEL");
  // The number comes from the copies setting. C4 and D9 are line-drawing characters of code page
  // 437 that, after the less-than sign, draw the Enter key's arrow.
  EXPECT_EQ(Row(13, 34, 26), "<\xC4\xD9 TO PRINT 3 ENVELOPE(S)");
  EXPECT_EQ(CellAt(11, 40).fg, 15);
  EXPECT_EQ(CellAt(11, 40).bg, 5);
  EXPECT_EQ(CellAt(13, 34).fg, 14);
  EXPECT_EQ(CellAt(13, 34).bg, 5);
  EXPECT_EQ(console.CurrentForeground(), 15);
  EXPECT_EQ(console.CurrentBackground(), 5);
}

}  // namespace
}  // namespace quamo::print
