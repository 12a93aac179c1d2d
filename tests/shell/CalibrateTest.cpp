// quamo --calibrate as the command line runs it: to a pdf: port a preview of the
// envelope asked for, a wrong word the usage, a port that cannot print the reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/Calibrate.h"
#include "support/Seams.h"

namespace quamo::shell {
namespace {

// What a stream written to during `run` holds afterwards.
class Captured {
 public:
  // std::tmpfile opens an unnamed file for both writing and reading, so the code under test gets a
  // real FILE* and the file goes away when the destructor closes it.
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  std::FILE* get() const { return file_; }
  // Reading ends at the end of the file, so a second call rewinds and returns the whole text
  // again. The flush comes first because output may still sit in the stream's buffer.
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  std::FILE* file_;
};

// Builds the setup from configuration text in memory; the lookup passed to ReadPrinterSetup finds
// nothing, so no setting of the machine running the test gets in.
printers::PrinterSetup SetupTo(const std::string& lpt1, const std::string& lpt2,
                               const std::string& lpt2Shift = "") {
  std::string conf = "LPT1 = " + lpt1 + "\nLPT2 = " + lpt2 + "\n";
  if (!lpt2Shift.empty()) conf += "LPT2.shift = " + lpt2Shift + "\n";
  printers::PrinterSetup setup = printers::ReadPrinterSetup(
      [](const std::string&) { return std::nullopt; }, conf, "quamo.conf");
  // gtest evaluates the streamed part just when the check fails, and then errors has a first
  // element to index.
  EXPECT_TRUE(setup.errors.empty()) << setup.errors[0].reason;
  return setup;
}

// Needs the pdfinfo program on the path. The returned text runs from "Page size:" to the end of
// that line.
std::string PageSize(const std::string& pdf) {
  FILE* pipe = popen(("pdfinfo '" + pdf + "'").c_str(), "r");
  std::string out;
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  const size_t at = out.find("Page size:");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(Calibrate, APdfPortGetsThePreviewOfTheEnvelopeAskedFor) {
  test::TempDir dir;
  const std::string one = (dir / "one.pdf").string(), two = (dir / "two.pdf").string();
  const printers::PrinterSetup setup = SetupTo("pdf:" + one, "pdf:" + two, "2mm 0");
  // At 72 points an inch, 684 x 297 is 9.5 x 4.125 inches, and 623.622 x 311.811 is 220 x 110 mm.
  // The third case writes one.pdf again, so its new size also shows that the first preview was
  // replaced. Port and option are taken in either order and the port in either case.
  struct Case {
    std::vector<std::string> args;
    std::string file, size;
  } cases[] = {
      {{}, one, "684 x 297 pts"},  // LPT1, the #10 envelope
      {{"lpt2", "--envelope", "4"}, two, "623.622 x 311.811 pts"},
      {{"--envelope", "6", "LPT1"}, one, "630 x 414 pts"},
  };
  for (const Case& c : cases) {
    Captured out, err;
    EXPECT_EQ(RunCalibration(c.args, setup, out.get(), err.get()), 0) << err.Text();
    EXPECT_NE(PageSize(c.file).find(c.size), std::string::npos) << PageSize(c.file);
    EXPECT_NE(out.Text().find("calibration envelope"), std::string::npos);
  }
}

TEST(Calibrate, WordsItDoesNotTakeAreTheUsage) {
  test::TempDir dir;
  const printers::PrinterSetup setup =
      SetupTo("pdf:" + (dir / "x.pdf").string(), "pdf:" + (dir / "y.pdf").string());
  // The number cases lie on both sides of the accepted range; the rest are a missing value, a
  // second port, a repeated option and names that are no port.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"LPT3"},
                                             {"--envelope"},
                                             {"--envelope", "7"},
                                             {"--envelope", "0"},
                                             {"LPT1", "LPT2"},
                                             {"--envelope", "1", "--envelope", "2"},
                                             {"QUAMO.PRT"},
                                             {"--envelope", "12"}}) {
    Captured out, err;
    EXPECT_EQ(RunCalibration(args, setup, out.get(), err.get()), 64) << args[0];
    EXPECT_NE(err.Text().find("usage: quamo --calibrate"), std::string::npos);
  }
  // LPT1 is the port used when none is named, so a run that printed in spite of the usage would
  // leave x.pdf.
  EXPECT_FALSE(dir.Exists("x.pdf"));
}

TEST(Calibrate, APortThatCannotPrintEndsWithItsReason) {
  test::TempDir dir;
  // A pdf: file in a directory that is not there.
  const printers::PrinterSetup setup =
      SetupTo("pdf:" + (dir / "no/such/dir/x.pdf").string(), "pdf:" + (dir / "y.pdf").string());
  Captured out, err;
  // Without arguments the job goes to LPT1, so the valid LPT2 in the same setup does not help.
  EXPECT_EQ(RunCalibration({}, setup, out.get(), err.get()), 1);
  EXPECT_NE(err.Text().find("did not print on LPT1"), std::string::npos) << err.Text();
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace quamo::shell
