/*
 * Runs the print command in-process against a temporary directory and compares exit statuses,
 * messages and print bytes with what is expected. The fixture's Run parses the arguments, wires a
 * PrintRunIo to memory streams, a hand-driven clock and, when one is set, a fake printer, then
 * returns everything as an Outcome. ScreenJob builds the reference bytes by another route, calling
 * PrintEnvelope directly on an eight-line address file, so list printing is held to the output of
 * single envelopes. Tests steer a run through fixture members such as clock, tick, progress,
 * printer and output, which have to be set before Run is called.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "print/pdf/EnvelopePdf.h"
#include "printers/PrinterDestinations.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "runtime/TextFile.h"
#include "shell/PrintCommand.h"
#include "support/Seams.h"

namespace quamo::shell {
namespace {

// The return half of an address file: exactly four CRLF lines, the last one blank. Tests append
// four mailing lines to reach the eight that ScreenJob reads, so dropping the blank line would
// shift the mailing address up into the return block.
const std::string kReturn = "Pat Sender\r\n1 Home Row\r\nAlbany, NY 12207\r\n\r\n";

// What one Run left behind. When the arguments do not parse, err is the parser's bare reason and
// out is empty, since no run took place.
struct Outcome {
  int status;
  std::string out, err;
};

// A printer port that fails its Close with `code` a number of times, then prints.
struct FakePrinter {
  // PrinterProblemsWaitOrEnd fills this struct by position with code, failures and detail, so
  // those three must stay the leading fields in this order.
  int code = runtime::code::kOutOfPaper;
  // Counts down at each Close. With 3, the first three closes throw and the fourth prints.
  int failures = 0;
  std::string detail;  // the printer's words for it
  int closes = 0;
  bool cancelled = false;
  // Set only by a Close that succeeds, so it stays empty for a job that was given up.
  std::string printed;
};

// Collects a job in memory and delivers it to the FakePrinter on a successful Close. It holds the
// printer by reference, so the FakePrinter must outlive the port; results are read from the
// printer because the port belongs to the run.
class FakePort : public runtime::OutputChannel {
 public:
  explicit FakePort(FakePrinter& p) : p_(p) {}
  void Write(std::string_view bytes) override { job_.append(bytes); }
  void Close() override {
    // Counted before the throw, so failed attempts are included.
    ++p_.closes;
    // job_ is left untouched when this throws, so a retried Close can still deliver the whole job
    // without the bytes being written again.
    if (p_.failures-- > 0) throw runtime::ProgramError(p_.code, "LPT1:", p_.detail);
    p_.printed = job_;
  }
  void Cancel() override { p_.cancelled = true; }

 private:
  FakePrinter& p_;
  std::string job_;
};

// googletest builds a new fixture object for each test, so the directory, clock and switches below
// start fresh every time. Within one test they carry over from one Run to the next.
class PrintCommandTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  printers::PrinterSetup setup;
  // Seconds. It moves only through the wait and now callbacks given to the run, so a test of a
  // five-second wait takes no real time.
  double clock = 0;
  double tick = 0;  // how far the clock moves at each look
  bool progress = false;
  // Not owned. While it is null, Run leaves openPort as PrintRunIo sets it up.
  FakePrinter* printer = nullptr;
  FILE* output = nullptr;  // standard output instead of the one the run's report is kept in

  std::string Path(const std::string& name) { return (dir / name).string(); }

  // Parses with default start values and, if that succeeds, runs the command with all its input
  // and output redirected. A parse failure returns the usage status before any stream is opened.
  Outcome Run(std::vector<std::string> args) {
    std::string reason;
    std::optional<PrintCommand> command = ParsePrintCommand(args, {}, reason);
    if (!command) return {runtime::exit_status::kUsage, "", reason};
    // open_memstream allocates these buffers and keeps the pointers and sizes up to date only on
    // flush or close. That is why both streams are closed before the Outcome is built, and why the
    // buffers are freed by hand afterwards.
    char *outBytes = nullptr, *errBytes = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outBytes, &outSize);
    FILE* err = open_memstream(&errBytes, &errSize);
    PrintRunIo io;
    // With output set, the report goes there and Outcome::out comes back empty.
    io.out = output ? output : out;
    io.err = err;
    io.directory = dir.path().string();
    // Waiting returns at once and only advances the clock: a wait of 500 ms adds 0.5.
    io.wait = [this](int ms) { clock += ms / 1000.0; };
    // Advances first and then returns the new time. With tick at 0, time stands still except while
    // the run waits.
    io.now = [this] { return clock += tick; };
    io.progress = progress;
    // Each opened port starts with an empty job but shares the one FakePrinter, whose remaining
    // failures and results therefore outlast the port.
    if (printer)
      io.openPort = [this](const std::string&) { return std::make_unique<FakePort>(*printer); };
    const int status = RunPrintCommand(*command, setup, io);
    std::fclose(out);
    std::fclose(err);
    // Built with explicit sizes, so a NUL byte in the output would not cut the text short.
    Outcome o{status, std::string(outBytes, outSize), std::string(errBytes, errSize)};
    std::free(outBytes);
    std::free(errBytes);
    return o;
  }

  // The job the menu's print makes from an address file of these eight lines, with the
  // bar code the editor finds in them.
  std::string ScreenJob(const std::string& addressFile, print::PrintSettings settings,
                        bool barcode = true) {
    // The two SCREEN files are overwritten by every call. Several calls may still stand in one
    // expression: each finishes writing and reading its files before another begins, whatever
    // order they run in.
    dir.Write("SCREEN.ADD", addressFile);
    runtime::DosFileSystem files(dir.path().string());
    runtime::TextFile file = runtime::ReadTextFile(files, "SCREEN.ADD", {"T", "o", "r", "c"});
    std::array<std::string, 8> lines;
    // Stops at eight lines or at the end of a shorter file; the lines not reached stay empty.
    for (size_t i = 0; i < 8 && i < file.lines.size(); ++i) lines[i] = file.lines[i].text;
    // settings is a copy, so the caller's table entry keeps its own names and bar code.
    settings.addressFileName = "SCREEN.ADD";
    settings.outputDevice = "SCREEN.PRT";
    settings.barcode = barcode ? print::barcode::ZipBarcode(lines) : print::barcode::kBarcodeOff;
    print::PrintEnvelope(files, settings);
    return dir.Read("SCREEN.PRT");
  }
};

// Pairs command-line options with the PrintSettings they should amount to: envelope "com #9" is
// type 2, and typeface "times" is "CG TIMES". Equal bytes then prove both the option mapping and
// the job itself.
TEST_F(PrintCommandTest, OneRecordIsTheScreensJobByteForByte) {
  struct Case {
    std::vector<std::string> options;
    print::PrintSettings settings;
    bool barcode;
  } cases[] = {
      {{}, {}, true},
      {{"--envelope", "4", "--typeface", "times", "--sizes", "10,20", "--copies", "3"},
       {.copies = "3",
        .typeface = "CG TIMES",
        .returnPointSize = "10",
        .mailingPointSize = "20",
        .envelopeType = 4},
       true},
      {{"--envelope", "com #9", "--barcode", "off"}, {.envelopeType = 2}, false},
  };
  // The "x" mailing line must not show up while a list is given, as the record takes its place. It
  // is printed only by the last run, which has no list.
  dir.Write("QUAMO.ADD", kReturn + "x\r\n\r\n\r\n\r\n");
  dir.Write("one.txt", "Ann Example\n12 Elm St\nSpringfield, IL 62704-1234\n");
  for (const Case& c : cases) {
    // The print file is named without a path and lands in the run's directory, while the list is
    // passed with its full path.
    std::vector<std::string> args{"--print", "--to", "QUAMO.PRT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Path("one.txt"));
    ASSERT_EQ(Run(args).status, 0);
    const std::string expected =
        ScreenJob(kReturn + "Ann Example\r\n12 Elm St\r\nSpringfield, IL 62704-1234\r\n\r\n",
                  c.settings, c.barcode);
    EXPECT_EQ(dir.Read("QUAMO.PRT"), expected) << testing::PrintToString(c.options);
  }
  // Without a list, the address file's own envelope, as the menu prints it.
  ASSERT_EQ(Run({"--print", "--to", "quamo.prt"}).status, 0);
  // The destination was typed in lower case, yet the job replaces the one already in QUAMO.PRT.
  EXPECT_EQ(dir.Read("QUAMO.PRT"), ScreenJob(kReturn + "x\r\n\r\n\r\n\r\n", {}));
}

TEST_F(PrintCommandTest, AListIsTheEnvelopesBackToBack) {
  dir.Write("QUAMO.ADD", kReturn);
  // The rows cover the layouts that differ: an empty company leaves no gap (Ann has three lines,
  // Bob four), and an empty state gives "Paris 75001" without a comma.
  dir.Write("l.csv",
            "name,company,street,city,state,zip\n"
            "Ann,,1 A St,Troy,NY,12180\n"
            "Bob,Bob Inc,2 B St,Reno,NV,89501\n"
            "Cy,,3 C St,Paris,,75001\n");
  ASSERT_EQ(Run({"--print", "--to=QUAMO.PRT", Path("l.csv")}).status, 0);
  const std::string expected =
      ScreenJob(kReturn + "Ann\r\n1 A St\r\nTroy, NY 12180\r\n\r\n", {}) +
      ScreenJob(kReturn + "Bob\r\nBob Inc\r\n2 B St\r\nReno, NV 89501\r\n", {}) +
      ScreenJob(kReturn + "Cy\r\n3 C St\r\nParis 75001\r\n\r\n", {});
  EXPECT_EQ(dir.Read("QUAMO.PRT"), expected);
  // --no-return: the same envelopes with an empty return block.
  ASSERT_EQ(Run({"--print", "--no-return", "--to=QUAMO.PRT", Path("l.csv")}).status, 0);
  // Still four lines, so that the mailing address stays on lines five to eight.
  const std::string none = "\r\n\r\n\r\n\r\n";
  EXPECT_EQ(dir.Read("QUAMO.PRT"),
            ScreenJob(none + "Ann\r\n1 A St\r\nTroy, NY 12180\r\n\r\n", {}) +
                ScreenJob(none + "Bob\r\nBob Inc\r\n2 B St\r\nReno, NV 89501\r\n", {}) +
                ScreenJob(none + "Cy\r\n3 C St\r\nParis 75001\r\n\r\n", {}));
}

// Runs a command and returns its standard output. The exit status is dropped and a failed popen
// gives an empty string, so a tool that is not installed shows up as a failed search in the text.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  // Appends just the n bytes read, so a short last block adds nothing stale; a read of 0 ends the
  // loop.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// Two cards with two copies each make four pages. Copies of one envelope come together: Ann, Ann,
// Bob, Bob. Needs the pdfinfo and pdftotext tools.
TEST_F(PrintCommandTest, PdfHasAPagePerEnvelopeAndCopy) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.vcf",
            "BEGIN:VCARD\nVERSION:3.0\nFN:Ann Example\nADR:;;1 A St;Troy;NY;12180;\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:3.0\nFN:Bob Builder\nADR:;;2 B St;Reno;NV;89501;\nEND:VCARD\n");
  ASSERT_EQ(
      Run({"--print", "--copies", "2", "--to", "pdf:" + Path("out.pdf"), Path("l.vcf")}).status, 0);
  const std::string pdf = Path("out.pdf");
  EXPECT_NE(Shell("pdfinfo " + pdf).find("Pages:           4"), std::string::npos);
  const char* names[] = {"Ann Example", "Ann Example", "Bob Builder", "Bob Builder"};
  for (int page = 1; page <= 4; ++page) {
    // Equal first and last page numbers extract a single page, and the closing "-" sends the text
    // to standard output.
    const std::string text = Shell("pdftotext -f " + std::to_string(page) + " -l " +
                                   std::to_string(page) + " " + pdf + " -");
    EXPECT_NE(text.find(names[page - 1]), std::string::npos) << "page " << page << ": " << text;
    EXPECT_NE(text.find("Pat Sender"), std::string::npos) << "page " << page;
  }
  // The PDF draws the list's own letters where code page 437 has none ("?" in the PCL).
  dir.Write("pl.vcf",
            "BEGIN:VCARD\nVERSION:4.0\nFN:\xC5\x81ukasz W\xC3\xB3jcik\nADR:;;ul. "
            "D\xC5\x82uga 5;Gda\xC5\x84sk;;80-831;Poland\nEND:VCARD\n");
  ASSERT_EQ(Run({"--print", "--to", "pdf:" + Path("pl.pdf"), Path("pl.vcf")}).status, 0);
  const std::string polish = Shell("pdftotext " + Path("pl.pdf") + " -");
  EXPECT_NE(polish.find("\xC5\x81ukasz W\xC3\xB3jcik"), std::string::npos) << polish;
  EXPECT_NE(polish.find("ul. D\xC5\x82uga 5"), std::string::npos) << polish;
  // A one-envelope PDF is the one the screen's job makes.
  dir.Write("one.txt", "Ann Example\n1 A St\nTroy, NY 12180\n");
  ASSERT_EQ(Run({"--print", "--to", "pdf:" + Path("one.pdf"), Path("one.txt")}).status, 0);
  // A byte comparison, which holds only while the PDF contains nothing that changes between runs,
  // such as a creation time. Envelope 1 is the type used when no --envelope is given.
  EXPECT_EQ(dir.Read("one.pdf"),
            print::pdf::EnvelopePdf(
                ScreenJob(kReturn + "Ann Example\r\n1 A St\r\nTroy, NY 12180\r\n\r\n", {}), 1,
                print::EnvelopeOf(1)));
}

// The whole list has to be checked before the print file is opened, or the old contents would be
// lost to a job that stops halfway.
TEST_F(PrintCommandTest, ARecordErrorFoundLaterPrintsNothing) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("QUAMO.PRT", "old");
  std::string list;
  for (int i = 0; i < 50; ++i) list += "Name " + std::to_string(i) + "\n1 St\nTroy, NY 12180\n\n";
  list += "Only a name\n";
  dir.Write("l.txt", list);
  Outcome o = Run({"--print", "--to", "QUAMO.PRT", Path("l.txt")});
  EXPECT_EQ(o.status, runtime::exit_status::kDataError);
  EXPECT_EQ(o.err, "quamo: " + Path("l.txt") + ":201: record 51: no address (nothing printed)\n");
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "old");
  // A list with no record at all: the same, the print file not emptied.
  dir.Write("header.csv", "name,street,city,state,zip\r\n");
  o = Run({"--print", "--to", "QUAMO.PRT", Path("header.csv")});
  EXPECT_EQ(o.status, runtime::exit_status::kDataError);
  EXPECT_EQ(o.err, "quamo: " + Path("header.csv") + ": no address in the list (nothing printed)\n");
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "old");
}

TEST_F(PrintCommandTest, ExitStatuses) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("good.txt", "Ann\n1 St\nTroy, NY 12180\n");
  dir.Write("phones.csv", "phone,email\n1,a@b\n");
  dir.Write("open.csv", "name,city\n\"Ann,Troy\n");
  dir.Write("empty.txt", "\n\n");
  // The length is passed because the text contains NUL bytes; without it the string would end at
  // the first one.
  dir.Write("utf16.csv", std::string("\xFF\xFEn\0a\0m\0e\0\n\0A\0\n\0", 14));
  std::filesystem::create_directory(dir / "adir");
  // In these rows 64 is a wrong command line, 66 an input that cannot be opened or used as an
  // address list, and 65 a list whose contents are at fault. The missing return address file gives
  // 66, but does no harm once --no-return is there.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of the one line
  } cases[] = {
      {{"--print", "--to", "QUAMO.PRT", Path("good.txt")}, 0, ""},
      {{"--print", "--envelope", "7"}, 64, "the envelope is 1 to 6"},
      {{"--print", "--sizes", "12"}, 64, "6 to 22 and 8 to 34"},
      {{"--print", "--copies", "0"}, 64, "1 to 999"},
      {{"--print", "--typeface", "comic"}, 64, "univers or times"},
      {{"--print", "--barcode", "maybe"}, 64, "on or off"},
      {{"--print", "--adr", "cottage"}, 64, "home or work"},
      {{"--print", "--to", "lpt9"}, 64, "not a destination"},
      {{"--print", "--wait"}, 64, "needs a value"},
      {{"--print", "--frobnicate"}, 64, "unknown option"},
      {{Path("good.txt")}, 64, "--print or --check"},
      {{"--print", "--to", "QUAMO.PRT", Path("missing.txt")}, 66, "No such file"},
      {{"--print", "--to", "QUAMO.PRT", Path("adir")}, 66, "is a directory"},
      {{"--print", "--to", "QUAMO.PRT", Path("phones.csv")}, 66, "no column"},
      {{"--print", "--to", "QUAMO.PRT", Path("open.csv")}, 65, "closing quote"},
      {{"--check", Path("empty.txt")}, 65, "empty.txt: no address in the list\n"},
      {{"--check", Path("utf16.csv")}, 66, "utf16.csv:1: not UTF-8 or code page 437 text"},
      {{"--print", "--to", "QUAMO.PRT", Path("empty.txt"), Path("empty.txt")},
       65,
       "no address in the lists"},
      {{"--print", "--address", Path("NONE.ADD"), "--to", "QUAMO.PRT", Path("good.txt")},
       66,
       "NONE.ADD: File not found (the return address: --address FILE for another, "
       "--no-return for none)"},
      {{"--print", "--no-return", "--address", Path("NONE.ADD"), "--to", "QUAMO.PRT",
        Path("good.txt")},
       0,
       ""},
      {{"--print", "--to", "pdf:" + Path("adir/"), Path("good.txt")}, 64, "not a directory"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, c.status) << testing::PrintToString(c.args) << " " << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    // A usage error can be the parser's bare reason rather than a printed message, so the rule of
    // exactly one line is applied to the other failures only.
    if (c.status != 0 && c.status != 64)
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  // An output that cannot be created.
  std::filesystem::remove(dir / "QUAMO.PRT");
  // A directory under the print file's name blocks its creation even for root, whom file
  // permissions would not stop. The file left by the first row has to be removed beforehand.
  std::filesystem::create_directory(dir / "QUAMO.PRT");
  Outcome o = Run({"--print", "--to", "QUAMO.PRT", Path("good.txt")});
  EXPECT_EQ(o.status, runtime::exit_status::kCantCreate) << o.err;
  EXPECT_NE(o.err.find("QUAMO.PRT"), std::string::npos);
}

// Each record shows one outcome: a full ZIP+4, no address, too many lines, a line of 41 characters
// against the limit of 40, no ZIP code, and a foreign address. Checking goes on past errors, and
// the print file is left alone.
TEST_F(PrintCommandTest, CheckReportsEveryRecordAndProblem) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.txt",
            "Ann\n1 St\nTroy, NY 12180-1234\n\n"
            "Only a name\n\n"
            "a\nb\nc\nd\ne\n\n" +
                std::string(41, 'x') +
                "\nTroy, NY 12180\n\n"
                "Bob\n1 Way\nNowhere\n\n"
                "Cy\n3 Rue X\n75001 Paris\nFrance\n");
  dir.Write("QUAMO.PRT", "old");
  Outcome o = Run({"--check", Path("l.txt")});
  EXPECT_EQ(o.status, runtime::exit_status::kDataError);
  const std::string l = Path("l.txt");
  // The last digit of a bar code brings the digit sum to a multiple of ten: 12180 adds up to 12,
  // so 8 follows; 121801234 adds up to 22, so again 8. Record 6 gets neither a ZIP code nor a
  // warning, because its last line names another country.
  EXPECT_EQ(
      o.out,
      l +
          ":1: record 1: \"Ann\" / \"1 St\" / \"Troy, NY 12180-1234\"; ZIP 121801234; bar "
          "code 1218012348\n" +
          l +
          ":5: record 2: \"Only a name\"; no ZIP code; error: no address; warning: no "
          "ZIP code: printed without a bar code\n" +
          l +
          ":7: record 3: \"a\" / \"b\" / \"c\" / \"d\" / \"e\"; no ZIP code; error: 5 "
          "lines, more than four; warning: no ZIP code: printed without a bar code\n" +
          l + ":13: record 4: \"" + std::string(41, 'x') +
          "\" / \"Troy, NY 12180\"; ZIP 12180; bar code 121808; error: line 1 is longer "
          "than 40 characters\n" +
          l +
          ":16: record 5: \"Bob\" / \"1 Way\" / \"Nowhere\"; no ZIP code; warning: no "
          "ZIP code: printed without a bar code\n" +
          l + ":20: record 6: \"Cy\" / \"3 Rue X\" / \"75001 Paris\" / \"France\"; no ZIP code\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(dir.Read("QUAMO.PRT"), "old");
  // With bar codes off, a record without a ZIP code is nothing to warn about.
  EXPECT_EQ(Run({"--check", "--barcode", "off", Path("l.txt")}).out.find("warning"),
            std::string::npos);
}

TEST_F(PrintCommandTest, ACountryColumnOtherThanTheUnitedStatesMeansNoBarcode) {
  dir.Write("QUAMO.ADD", kReturn);
  // Countries iso-codes does not name, after a city with five digits in it, and a place
  // ZIP codes serve.
  dir.Write("c.csv",
            "name,street,city,zip,country\n"
            "John,1 High St,Leeds 12345,LS1,England\n"
            "Al,1 Rd,Riyadh 12345,,KSA\n"
            "Eva,1 Calle,San Juan,00901,Puerto Rico\n");
  Outcome o = Run({"--check", Path("c.csv")});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string l = Path("c.csv");
  // "Leeds 12345" and "Riyadh 12345" would pass for ZIP codes by their digits alone; the country
  // line rules them out. Puerto Rico keeps its code, and 00901 adds up to 10, so the check digit
  // is 0.
  EXPECT_EQ(o.out,
            l +
                ":2: record 1: \"John\" / \"1 High St\" / \"Leeds 12345 LS1\" / \"England\"; no "
                "ZIP code\n" +
                l + ":3: record 2: \"Al\" / \"1 Rd\" / \"Riyadh 12345\" / \"KSA\"; no ZIP code\n" +
                l +
                ":4: record 3: \"Eva\" / \"1 Calle\" / \"San Juan 00901\" / \"Puerto Rico\"; ZIP "
                "00901; bar code 009010\n");
  // The job of the first two has no bars: as with the bar code off.
  dir.Write("two.csv",
            "name,street,city,zip,country\n"
            "John,1 High St,Leeds 12345,LS1,England\n"
            "Al,1 Rd,Riyadh 12345,,KSA\n");
  ASSERT_EQ(Run({"--print", "--to", "QUAMO.PRT", "--barcode", "off", Path("two.csv")}).status, 0);
  const std::string off = dir.Read("QUAMO.PRT");
  ASSERT_EQ(Run({"--print", "--to", "QUAMO.PRT", Path("two.csv")}).status, 0);
  // Equal to the job with bar codes off, which shows that the country is respected in printing as
  // well as in the report.
  EXPECT_EQ(dir.Read("QUAMO.PRT"), off);
}

TEST_F(PrintCommandTest, CheckWhoseReportCannotBeWrittenFails) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.txt", "Ann\n1 St\nTroy, NY 12180\n");
  // Every write to /dev/full fails with "No space left on device". A report this short fits in the
  // stdio buffer, so the error surfaces only when the stream is flushed, which has to happen
  // before the run settles its status.
  output = std::fopen("/dev/full", "w");
  ASSERT_NE(output, nullptr);
  Outcome o = Run({"--check", Path("l.txt")});
  std::fclose(output);
  EXPECT_EQ(o.status, runtime::exit_status::kIoError);
  EXPECT_EQ(o.err, "quamo: standard output: No space left on device\n");
}

// Out of paper is waited for, and so is a device fault that comes with the printer's own words. A
// device fault without them ends the run at once with 69, while giving up on a waitable problem
// ends with 75.
TEST_F(PrintCommandTest, PrinterProblemsWaitOrEnd) {
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.txt", "Ann\n1 St\nTroy, NY 12180\n");
  struct Case {
    const char* what;
    int code;
    // 1000 stands for a problem that does not clear: far more failures than the run gets through
    // in the few seconds allowed.
    int failures;
    std::vector<std::string> options;
    int status;
    std::string err;
    bool printed, cancelled;
    // Defaulted so that rows without words from the printer can leave it out.
    std::string detail = {};
  } cases[] = {
      {"clears while waiting",
       runtime::code::kOutOfPaper,
       3,
       {},
       0,
       "LPT1: out of paper: waiting\nLPT1: printed\n",
       true,
       false},
      {"--no-wait",
       runtime::code::kOutOfPaper,
       1,
       {"--no-wait"},
       75,
       "quamo: LPT1: out of paper (--no-wait)\n",
       false,
       true},
      {"not cleared within --wait",
       runtime::code::kOutOfPaper,
       1000,
       {"--wait", "5"},
       75,
       "LPT1: out of paper: waiting\nquamo: LPT1: still out of paper after 5 s\n",
       false,
       true},
      {"cannot be reached",
       runtime::code::kDeviceFault,
       1,
       {},
       69,
       "quamo: LPT1: the printer cannot be reached (Device fault)\n",
       false,
       true},
      {"a stopped printer is waited for",
       runtime::code::kDeviceFault,
       2,
       {},
       0,
       "LPT1: the printer is stopped: waiting\nLPT1: printed\n",
       true,
       false,
       "the printer is stopped"},
      {"a jam that stays",
       runtime::code::kDeviceFault,
       1000,
       {"--wait", "3"},
       75,
       "LPT1: the printer reports (media-jam): waiting\nquamo: LPT1: still the printer "
       "reports (media-jam) after 3 s\n",
       false,
       true,
       "the printer reports (media-jam)"},
  };
  for (const Case& c : cases) {
    // A new printer per row, as the failures count is used up and the results are kept in it.
    FakePrinter fake{c.code, c.failures, c.detail};
    printer = &fake;
    clock = 0;
    std::vector<std::string> args{"--print"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Path("l.txt"));
    Outcome o = Run(args);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_EQ(o.err, c.err) << c.what;
    EXPECT_EQ(!fake.printed.empty(), c.printed) << c.what;
    // A job that is given up must be cancelled, and one that prints must not be.
    EXPECT_EQ(fake.cancelled, c.cancelled) << c.what;
    if (c.printed)
      EXPECT_EQ(fake.printed, ScreenJob(kReturn + "Ann\r\n1 St\r\nTroy, NY 12180\r\n\r\n", {}));
  }
  // The pointer refers to a local of the loop that no longer exists, so it is cleared before
  // another Run could use it.
  printer = nullptr;
}

TEST_F(PrintCommandTest, ProgressOnlyWhenStandardErrorIsATerminal) {
  dir.Write("QUAMO.ADD", kReturn);
  std::string list;
  for (int i = 0; i < 20; ++i) list += "Name " + std::to_string(i) + "\n1 St\nTroy, NY 12180\n\n";
  dir.Write("l.txt", list);
  // At 0.1 s per envelope the rate is 10/s. After 4 of 20, the 16 left need 1.6 s, shown as 2 s.
  tick = 0.1;  // each envelope takes a tenth of a second on this clock
  EXPECT_EQ(Run({"--print", "--to", "QUAMO.PRT", Path("l.txt")}).err, "");
  progress = true;
  Outcome o = Run({"--print", "--to", "QUAMO.PRT", Path("l.txt")});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("\rquamo: 4/20 envelopes, 10/s, 2 s left"), std::string::npos) << o.err;
  // The carriage return redraws the same terminal line; the newline after the final count leaves
  // the cursor on a line of its own.
  EXPECT_TRUE(o.err.ends_with("\rquamo: 20/20 envelopes, 10/s, 0 s left  \n")) << o.err;
  progress = false;
  tick = 0;
}

TEST_F(PrintCommandTest, StartValuesOfQuamoConf) {
  // The settings text is passed in directly, and the path serves to name the place in error
  // messages. Upper-case SIZES is accepted like the other keys, and DL becomes envelope type 4.
  printers::PrinterSetup conf = printers::ReadPrinterSetup(
      [](const std::string&) { return std::nullopt; },
      "typeface = times\nSIZES = 10,20\nenvelope = DL\ncopies = 2\noutput = QUAMO.PRT\n"
      "barcode = off\n",
      "/c/quamo.conf");
  ASSERT_TRUE(conf.errors.empty());
  PrintCommand start;
  EXPECT_TRUE(ApplyStartValues(conf, start).empty());
  EXPECT_EQ(start.settings.typeface, "CG TIMES");
  EXPECT_EQ(start.settings.returnPointSize, "10");
  EXPECT_EQ(start.settings.mailingPointSize, "20");
  EXPECT_EQ(start.settings.envelopeType, 4);
  EXPECT_EQ(start.settings.copies, "2");
  EXPECT_EQ(start.to, "QUAMO.PRT");
  EXPECT_FALSE(start.barcode);
  // The options come after them.
  std::string reason;
  // start supplies whatever the options leave alone: typeface and bar code change, while copies
  // stays at 2.
  std::optional<PrintCommand> command =
      ParsePrintCommand({"--print", "--typeface", "univers", "--barcode", "on"}, start, reason);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->settings.typeface, "UNIVERSE");
  EXPECT_EQ(command->settings.copies, "2");
  EXPECT_TRUE(command->barcode);

  printers::PrinterSetup bad =
      printers::ReadPrinterSetup([](const std::string&) { return std::nullopt; },
                                 "sizes = 99,1\ncopies = 1\ncopies = 2\n", "/c/quamo.conf");
  ASSERT_EQ(bad.errors.size(), 1u);  // copies twice
  EXPECT_EQ(bad.errors[0].where, "/c/quamo.conf:3");
  PrintCommand again;
  std::vector<printers::SettingError> errors = ApplyStartValues(bad, again);
  // Only the bad sizes are reported here; the repeated key is not reported a second time.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].where, "/c/quamo.conf:1");
}

}  // namespace
}  // namespace quamo::shell
