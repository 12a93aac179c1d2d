// The real binary's --print and --check without a terminal: standard input and output,
// the exit statuses, and envelopes printed on a real IPP printer that runs out of paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/PrinterRig.h"
#include "support/Seams.h"

namespace quamo::test {
namespace {

const std::string kReturn = "Pat Sender\r\n1 Home Row\r\nAlbany, NY 12207\r\n\r\n\r\n\r\n\r\n\r\n";
const std::string kList =
    "name,street,city,state,zip\nAnn,1 A St,Troy,NY,12180\nBob,2 B St,Reno,NV,89501\n";

struct Finished {
  int status;
  std::string err;
};

// Runs `command` (quamo's arguments, shell words) in `dir` through sh, its standard
// error in err.log, its configuration in `dir` only.
Finished Quamo(const TempDir& dir, const std::string& command) {
  const std::string line =
      "cd '" + dir.path().string() + "' && '" + QUAMO_BINARY + "' " + command + " 2> err.log";
  const int status = RunProgram({"/bin/sh", "-c", line},
                                {{"HOME", dir.path().string()},
                                 {"XDG_CONFIG_HOME", (dir / "config").string()},
                                 {"QUAMO_LPT1", ""},
                                 {"QUAMO_LPT2", ""}},
                                dir / "sh.log");
  return {status, dir.Exists("err.log") ? dir.Read("err.log") : ""};
}

TEST(PrintCommandE2E, StandardInputOutputAndStatuses) {
  TempDir dir;
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.csv", kList);
  // A list on standard input prints what the same list from its file prints.
  ASSERT_EQ(Quamo(dir, "--print --to QUAMO.PRT l.csv").status, 0);
  const std::string fromFile = dir.Read("QUAMO.PRT");
  ASSERT_EQ(Quamo(dir, "--print --to QUAMO.PRT - < l.csv").status, 0);
  EXPECT_EQ(dir.Read("QUAMO.PRT"), fromFile);
  // pdf:- is standard output, nothing else is written there.
  Finished pdf = Quamo(dir, "--print --to pdf:- - < l.csv > out.pdf");
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  EXPECT_TRUE(dir.Read("out.pdf").starts_with("%PDF-"));
  RunProgram({"pdfinfo", (dir / "out.pdf").string()}, {}, dir / "info");
  EXPECT_NE(dir.Read("info").find("Pages:           2"), std::string::npos) << dir.Read("info");
  // A letter the typeface lacks is named once on standard error, as the screen's print does.
  dir.Write("cjk.txt",
            "Ann \xE4\xB8\xAD\n1 St\nTroy, NY 12180\n\nBo \xE4\xB8\xAD\n2 St\nTroy, NY 12180\n");
  Finished cjk = Quamo(dir, "--print --to pdf:cjk.pdf cjk.txt");
  ASSERT_EQ(cjk.status, 0) << cjk.err;
  EXPECT_TRUE(cjk.err.starts_with("quamo: envelope PDF: ")) << cjk.err;
  EXPECT_NE(cjk.err.find("(U+4E2D)"), std::string::npos) << cjk.err;
  EXPECT_EQ(std::count(cjk.err.begin(), cjk.err.end(), '\n'), 1) << cjk.err;

  dir.Write("bad.txt", "Ann\n1 St\nTroy, NY 12180\n\nOnly a name\n");
  std::filesystem::create_directories(dir / "config/quamo");
  struct Case {
    std::string command;
    std::string conf;
    int status;
    std::string err;
  } cases[] = {
      {"--check l.csv", "", 0, ""},
      {"--print --copies x l.csv", "", 64, "quamo: --copies x: the copies are 1 to 999"},
      {"--print nowhere.csv", "", 66, "quamo: nowhere.csv: No such file or directory\n"},
      {"--print --to QUAMO.PRT bad.txt", "", 65,
       "quamo: bad.txt:5: record 2: no address (nothing printed)\n"},
      {"--print --to QUAMO.PRT - < bad.txt", "", 65,
       "quamo: (standard input):5: record 2: no address (nothing printed)\n"},
      {"--print l.csv", "typeface = comic\n", 78, "quamo.conf:1: typeface = \"comic\""},
      {"--print l.csv", "envelope = 3\noutput = pdf:start.pdf\n", 0, ""},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "config/quamo/quamo.conf") << c.conf;
    Finished f = Quamo(dir, c.command);
    EXPECT_EQ(f.status, c.status) << c.command << ": " << f.err;
    EXPECT_NE(f.err.find(c.err), std::string::npos) << c.command << ": " << f.err;
  }
  // The start values of quamo.conf: the output and the envelope.
  EXPECT_TRUE(dir.Exists("start.pdf"));
}

TEST(PrintCommandE2E, AListIsOneJobOnAnIppPrinter) {
  IppPrinter printer;
  ASSERT_TRUE(printer.Running());
  TempDir dir;
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.csv", kList);
  ASSERT_EQ(Quamo(dir, "--print --to QUAMO.PRT l.csv").status, 0);
  Finished f = Quamo(dir, "--print --to " + printer.Uri() + " l.csv");
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_TRUE(printer.WaitForPrinted(1));
  ASSERT_EQ(printer.Printed().size(), 1u);
  EXPECT_EQ(printer.Printed()[0], dir.Read("QUAMO.PRT"));

  // Nothing listens: the printer cannot be reached, named as the command named it.
  const std::string nowhere = "ipp://localhost:" + std::to_string(FreePort()) + "/ipp/print";
  Finished gone = Quamo(dir, "--print --to " + nowhere + " l.csv");
  EXPECT_EQ(gone.status, 69) << gone.err;
  EXPECT_TRUE(gone.err.starts_with("quamo: " + nowhere + ": ")) << gone.err;
  EXPECT_NE(gone.err.find("cannot be reached"), std::string::npos) << gone.err;
}

TEST(PrintCommandE2E, AListThroughACupsQueueIsOnePdfOfItsPages) {
  IppPrinter::Options pdfOnly;
  pdfOnly.formats = "application/pdf";
  IppPrinter printer(pdfOnly);
  ASSERT_TRUE(printer.Running());
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", printer.Uri(), false));
  TempDir dir;
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.csv", kList);
  Finished f = Quamo(dir, "--print --copies 2 --to cups:Envelopes l.csv");
  ASSERT_EQ(f.status, 0) << f.err;
  ASSERT_TRUE(printer.WaitForPrinted(1, 30));
  ASSERT_EQ(printer.Printed().size(), 1u);
  dir.Write("printed.pdf", printer.Printed()[0]);
  RunProgram({"pdftotext", (dir / "printed.pdf").string(), (dir / "printed.txt").string()}, {},
             dir / "pdftotext.log");
  const std::string text = dir.Read("printed.txt");
  // One page per envelope (the copies are the printer's), in the list's order.
  const size_t ann = text.find("Ann"), bob = text.find("Bob");
  EXPECT_NE(ann, std::string::npos) << text;
  EXPECT_NE(bob, std::string::npos) << text;
  EXPECT_LT(ann, bob);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2) << text;
}

TEST(PrintCommandE2E, ASignalLeavesNoPartFileBehind) {
  TempDir dir;
  std::string list = "name,street,city,state,zip\n";
  for (int i = 0; i < 20000; ++i) list += "P" + std::to_string(i) + ",1 St,Troy,NY,12180\n";
  dir.Write("l.csv", list);
  const std::string out = (dir / "out.pdf").string();
  auto partFiles = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with(".out.pdf.")) ++n;
    return n;
  };
  Child quamo(
      {QUAMO_BINARY, "--print", "--no-return", "--to", "pdf:" + out, (dir / "l.csv").string()},
      {{"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}},
      dir / "quamo.log");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (partFiles() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(partFiles(), 1) << "the PDF was not being written";
  quamo.Stop();  // SIGTERM, and waits for it
  EXPECT_EQ(partFiles(), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The state of job `id` on the printer at `uri`, as ipptool (an IPP client of its own)
// reads it: true once it is `state`, waiting up to 10 s.
bool JobReaches(const std::string& uri, int id, int state, const TempDir& dir) {
  dir.Write("job.test",
            "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n"
            " ATTR naturalLanguage attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR integer job-id " +
                std::to_string(id) +
                "\n STATUS successful-ok\n EXPECT job-state OF-TYPE enum WITH-VALUE " +
                std::to_string(state) + "\n}\n");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (RunProgram({"ipptool", "-q", uri, (dir / "job.test").string()}, {}, dir / "ipptool.log") ==
        0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(PrintCommandE2E, OutOfPaper) {
  IppPrinter printer;
  ASSERT_TRUE(printer.Running());
  TempDir dir;
  dir.Write("QUAMO.ADD", kReturn);
  dir.Write("l.csv", kList);
  ASSERT_EQ(Quamo(dir, "--print --to QUAMO.PRT l.csv").status, 0);
  const std::string list = dir.Read("QUAMO.PRT");

  // --no-wait: 75, and the job it sent is cancelled at the printer.
  printer.EmptyTrays();
  Finished f = Quamo(dir, "--print --no-wait --to " + printer.Uri() + " l.csv");
  EXPECT_EQ(f.status, 75) << f.err;
  EXPECT_NE(f.err.find("out of paper"), std::string::npos) << f.err;
  constexpr int kCanceled = 7, kCompleted = 9;
  printer.FillTrays();
  EXPECT_TRUE(JobReaches(printer.Uri(), 1, kCanceled, dir)) << dir.Read("ipptool.log");

  // Waiting: the state on standard error, then the list printed once after the refill.
  const size_t before = printer.Printed().size();
  printer.EmptyTrays();
  Finished waited{};
  std::thread run(
      [&] { waited = Quamo(dir, "--print --wait 120 --to " + printer.Uri() + " l.csv"); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until &&
         (!dir.Exists("err.log") || dir.Read("err.log").find("waiting") == std::string::npos))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  printer.FillTrays();
  run.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_NE(waited.err.find(": out of paper: waiting\n"), std::string::npos) << waited.err;
  EXPECT_TRUE(JobReaches(printer.Uri(), 2, kCompleted, dir));
  ASSERT_TRUE(printer.WaitForPrinted(before + 1));
  EXPECT_EQ(printer.Printed().size(), before + 1);
  EXPECT_EQ(printer.Printed().back(), list);
}

}  // namespace
}  // namespace quamo::test
