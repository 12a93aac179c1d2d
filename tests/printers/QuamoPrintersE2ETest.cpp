// The real binary with real printers: settings it cannot understand, the --printers
// report, and an envelope printed in tmux on an IPP printer that runs out of paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/PrinterRig.h"
#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

struct Finished {
  int status;
  std::string output;  // standard output and error
};

// Runs quamo without a terminal, its configuration in `home` only.
Finished Quamo(const std::vector<std::string>& args, std::map<std::string, std::string> env,
               const TempDir& home) {
  // emplace keeps a value the caller gave, so these are defaults only.
  env.emplace("HOME", home.path().string());
  env.emplace("XDG_CONFIG_HOME", (home / "config").string());
  // An empty variable counts as not set, so a name the caller left out falls to quamo.conf or the
  // default.
  for (const char* name : {"QUAMO_LPT1", "QUAMO_LPT2", "QUAMO_LPT1_FORMAT", "QUAMO_LPT2_FORMAT"})
    env.emplace(name, "");
  std::vector<std::string> argv = {QUAMO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::filesystem::path log = home / "quamo.log";
  // One home may serve two runs, as in the report test, and the second must not be judged by the
  // first one's output.
  std::filesystem::remove(log);
  int status = RunProgram(argv, env, log);
  std::ifstream in(log, std::ios::binary);
  return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

void WriteConf(const TempDir& home, const std::string& text) {
  std::filesystem::create_directories(home / "config/quamo");
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // quamo starts.
  std::ofstream(home / "config/quamo/quamo.conf") << text;
}

TEST(QuamoPrinters, SettingsThatCannotBeUnderstoodEndWithStatus78BeforeTheScreen) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string conf;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"unknown form",
       {{"QUAMO_LPT1", "usb://HP/LaserJet"}},
       "",
       {"quamo: QUAMO_LPT1: LPT1 = \"usb://HP/LaserJet\": not a destination"}},
      {"bad format",
       {{"QUAMO_LPT2_FORMAT", "postscript"}},
       "",
       {"quamo: QUAMO_LPT2_FORMAT: LPT2.format = \"postscript\": the format is pcl, pdf or auto"}},
      {"unknown key and a bad line",
       {},
       "# printers\nLPT1 = cups:Envelopes\nPRINTER = cups:\nLPT2 socket://x\n",
       {"quamo.conf:3: unknown key \"PRINTER\"", "quamo.conf:4: expected KEY = VALUE"}},
      {"a format the port cannot take",
       {},
       "LPT1 = socket://printer\nLPT1.format = pdf\n",
       {"quamo.conf:2: LPT1.format = pdf: LPT1 goes to socket://printer, which takes the PCL job "
        "only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    // Without text no file is made at all, so those rows rest on the variables alone.
    if (!c.conf.empty()) WriteConf(home, c.conf);
    Finished r = Quamo({}, c.env, home);
    EXPECT_EQ(r.status, 78) << r.output;
    // The messages are parts: those about quamo.conf leave out the directory, which lies in the
    // temporary home.
    for (const std::string& m : c.messages)
      EXPECT_NE(r.output.find(m), std::string::npos) << r.output;
    // Terminal control sequences start with the escape byte; none in the output means the settings
    // were judged before any drawing.
    EXPECT_EQ(r.output.find("\x1b"), std::string::npos) << "the screen was taken";
  }
}

TEST(QuamoPrinters, ThePrintersReportSaysWhereEachPortGoesAndWhetherItAnswers) {
  IppPrinter ipp;
  SocketListener socket;
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), true));
  ASSERT_TRUE(cups.AddQueue("Spare", ipp.Uri(), false));
  TempDir home;
  // Starts from the rig's own CUPS variables, so the report asks that server.
  std::map<std::string, std::string> env = cups.Env();
  env["QUAMO_LPT1"] = ipp.Uri();

  // One port is set by a variable and the other by the file, so both kinds of origin show up in
  // the report.
  WriteConf(home, "LPT2 = " + socket.Uri() + "\n");
  Finished r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 0) << r.output;
  // Each entry spans several lines, so the order within it counts, but not the order of the
  // entries.
  for (const std::string& line :
       {"LPT1  " + ipp.Uri() +
            "  (QUAMO_LPT1)\n      answers: idle\n"
            "      format: PCL (the printer takes PCL)\n",
        "LPT2  " + socket.Uri() + "  (" + (home / "config/quamo/quamo.conf").string() +
            ":1)\n      answers: takes connections\n      format: PCL\n",
        "CUPS destinations on " + cups.Server() + ":\n  Envelopes  (default)\n  Spare\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin:\n" << r.output;

  // A port that does not answer makes the status 1; a CUPS queue gets PDF.
  env["QUAMO_LPT1"] = "cups:Spare";
  // The file still names the live listener for LPT2; the variable comes first and sends the port
  // to one where nothing listens.
  env["QUAMO_LPT2"] = "socket://localhost:" + std::to_string(FreePort());
  r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("LPT1  cups:Spare  (QUAMO_LPT1)\n      answers: idle\n"
                          "      format: PDF (the printer takes no PCL)\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("      does not answer: cannot be reached\n"), std::string::npos)
      << r.output;
}

constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";

TEST(QuamoPrinters, OutOfPaperShowsTheBoxAndAfterTheRefillOneEnvelopeIsPrinted) {
  IppPrinter ipp;
  TempDir home;
  TempDir work;
  work.Write("QUAMO.ADD",
             "Ann Sender\r\n12 Side Road\r\nSpringfield\r\n\r\nBob Receiver\r\n1 Main St\r\n"
             "ANYTOWN ST 12345\r\n\r\n");
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = work.path();
  options.env = {{"HOME", home.path().string()}, {"QUAMO_LPT1", ipp.Uri()}};
  Tmux t(options);
  // A call, not a stored text, so a failure shows the screen as it is at that moment.
  auto dump = [&] { return "\n" + t.Capture().Text(); };
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << dump();
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << dump();

  // Before the job goes out, so that the printer meets it without paper.
  ipp.EmptyTrays();
  t.Type("0");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << dump();
  t.Key("Enter");
  ASSERT_TRUE(t.WaitFor("PROBLEM WITH LPT1")) << dump();
  EXPECT_TRUE(t.Capture().Contains("That's 1 Error(s)")) << dump();
  // The clock goes on while the printer is followed and the box waits.
  std::string clock = t.Capture().Row(1, 73, 8);
  EXPECT_TRUE(t.WaitUntil([&](const TermScreen& s) { return s.Row(1, 73, 8) != clock; })) << dump();
  EXPECT_TRUE(ipp.Printed().empty());

  // The paper is back before Enter answers the box, so the job has no reason to stop again.
  ipp.FillTrays();
  t.Key("Enter");
  // The menu's text could be on the screen with the box still up, so the box must be gone as well.
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && !s.Contains("PROBLEM WITH LPT1");
  })) << dump();
  ASSERT_TRUE(ipp.WaitForPrinted(1));

  // The same envelope to the print file, for the bytes.
  t.Type("o");
  ASSERT_TRUE(t.WaitFor("PRINTER (1) :")) << dump();
  t.Type("3");
  ASSERT_TRUE(t.WaitFor("HP LJIII:QUAMO.PRT")) << dump();
  t.Type("0");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << dump();
  t.Key("Enter");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && !s.Contains("FLAP AWAY FROM PANEL");
  })) << dump();
  t.Type("x");
  // Waits for the end of the program before QUAMO.PRT is read, so that the file is complete.
  ASSERT_TRUE(t.WaitForExit()) << dump();
  EXPECT_EQ(t.ExitStatus(), 0);

  // Still one job: neither the answer to the box nor the envelope sent to the file printed
  // another. The size must hold before the first element is read below.
  ASSERT_EQ(ipp.Printed().size(), 1u);
  EXPECT_EQ(ipp.Printed()[0], work.Read("QUAMO.PRT"));
}

}  // namespace
}  // namespace quamo::test
