// A port's failures say why in words for the end of the run, per port; a port that
// prints afterwards has nothing left to say.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "printers/OpenPort.h"
#include "runtime/Errors.h"
#include "support/HostileServer.h"
#include "support/PrinterRig.h"
#include "support/Seams.h"

namespace quamo::printers {
namespace {

namespace code = runtime::code;

// Drives a port through opening, writing and closing, and checks both the error code thrown and
// the sentence left in the PrinterProblems record under the port's name. One test runs a table of
// destinations that cannot print, each with a fresh record. The other closes the same port twice,
// failing and then succeeding, to show that success removes that port's entry and leaves the
// entries of other ports alone.
struct Attempt {
  int error = 0;
  std::string reason;  // what the record holds for the port afterwards
};

// Opens the port, writes a job and closes it; the error and the port's record.
Attempt PrintOn(const PortSetup& setup, PrinterProblems& problems) {
  // The renderer is a stub that returns "%PDF" whatever the job, so a PDF port can be tested
  // without real rendering. The record is passed by pointer and stays the caller's.
  PrinterServices services;
  services.renderPdf = [](std::string_view, int) { return std::string("%PDF"); };
  services.mediaOf = [](std::string_view) { return JobMedia{}; };
  services.problems = &problems;
  Attempt a;
  // All three calls sit inside the try because a fault may surface at any of them; error stays 0
  // when none throws.
  try {
    auto out = OpenPort(setup, services);
    out->Write("job");
    out->Close();
  } catch (const runtime::ProgramError& e) {
    a.error = e.code();
  }
  // Looked up with find, since indexing the map would add an empty entry and upset the size check
  // made by the caller.
  auto it = problems.byPort.find(setup.port);
  if (it != problems.byPort.end()) a.reason = it->second;
  return a;
}

PortSetup Port(const std::string& port, const std::string& destination, const std::string& home) {
  std::string reason;
  PortSetup p;
  p.port = port;
  // The destination must be one ParseDestination accepts, because the result is dereferenced at
  // once.
  p.destination = *ParseDestination(destination, home, reason);
  p.origin = "test";
  p.timeoutMs = 2000;
  return p;
}

TEST(OpenPort, EachFailureOfAPortIsSaidInWordsForTheEnd) {
  test::TempDir dir;
  const std::string a = (dir / "lp0").string(), b = (dir / "usb-lp0").string();
  // Keeps the CUPS fallback case from depending on a CUPS server the machine may be running.
  test::CupsServerSetting noCups("127.0.0.1:" + std::to_string(test::FreePort()));
  int closed = test::FreePort();
  struct Case {
    std::string name;
    PortSetup setup;
    int error;
    std::string reason;
  };
  // /dev/null only gives the parser something valid; the device paths are then replaced by two
  // names that do not exist in the temporary directory. LPT1 and LPT2 differ in cupsFallback, and
  // that is what adds the words about CUPS to the first message.
  PortSetup lpt1 = Port("LPT1", "/dev/null", dir.path());
  lpt1.destination.devicePaths = {a, b};
  lpt1.destination.cupsFallback = true;
  PortSetup lpt2 = Port("LPT2", "/dev/null", dir.path());
  lpt2.destination.devicePaths = {a, b};
  dir.Write("plain", "");
  PortSetup plain = Port("LPT2", (dir / "plain").string(), dir.path());
  // Every write to /dev/full fails with "no space left", which the port reports as out of paper.
  const Case cases[] = {
      {"no device and no CUPS", lpt1, code::kDeviceFault,
       "no printer: " + a + " and " + b +
           " do not exist and no CUPS destination is set up (quamo --printers, or "
           "QUAMO_LPT1=pdf:~/envelope.pdf)"},
      {"no device", lpt2, code::kDeviceFault,
       "no printer: " + a + " and " + b +
           " do not exist (quamo --printers, or QUAMO_LPT2=pdf:~/envelope.pdf)"},
      {"a plain file", plain, code::kDeviceFault,
       "no printer: " + (dir / "plain").string() +
           " is a plain file, not a printer (quamo --printers, or QUAMO_LPT2=pdf:~/envelope.pdf)"},
      {"a device that refuses the bytes", Port("LPT1", "/dev/full", dir.path()), code::kOutOfPaper,
       "/dev/full: the printer is out of paper"},
      {"a socket nobody listens on",
       Port("LPT1", "socket://127.0.0.1:" + std::to_string(closed), dir.path()), code::kDeviceFault,
       "127.0.0.1:" + std::to_string(closed) + " cannot be reached: Connection refused"},
      {"a PDF in a missing directory", Port("LPT1", "pdf:" + a + "/e.pdf", dir.path()),
       code::kDeviceFault, "the PDF could not be written to " + a + "/e.pdf: Path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterProblems problems;
    Attempt got = PrintOn(c.setup, problems);
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_EQ(problems.byPort.size(), 1u);
  }
}

TEST(OpenPort, APortThatPrintsAfterAFailureHasNothingLeftToSay) {
  test::TempDir dir;
  PrinterProblems problems;
  // An older failure of another port, there to show that LPT1's success does not clear it.
  problems.byPort["LPT2"] = "the printer is out of paper";
  PrinterServices services;
  services.renderPdf = [](std::string_view, int) { return std::string("%PDF"); };
  services.mediaOf = [](std::string_view) { return JobMedia{}; };
  services.problems = &problems;
  auto out = OpenPort(Port("LPT1", "pdf:" + (dir / "later/e.pdf").string(), dir.path()), services);
  out->Write("job");
  // The directory "later" does not exist yet, so Close throws and LPT1's line joins the one for
  // LPT2, making two.
  EXPECT_THROW(out->Close(), runtime::ProgramError);
  EXPECT_EQ(problems.Lines().size(), 2u);
  // The user makes the directory and answers the box: the same Close again prints.
  std::filesystem::create_directory(dir / "later");
  // Nothing is written again before this second Close, so the port must have kept the job through
  // the failed one.
  out->Close();
  EXPECT_EQ(dir.Read("later/e.pdf"), "%PDF");
  ASSERT_EQ(problems.Lines().size(), 1u);
  EXPECT_EQ(problems.Lines()[0], "LPT2: the printer is out of paper");
}

}  // namespace
}  // namespace quamo::printers
