// The real binary with real printers: settings it cannot understand, the --printers
// report, and an envelope printed in tmux on an IPP printer that runs out of paper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/HostileServer.h"
#include "support/PrinterRig.h"
#include "support/TestSession.h"
#include "support/TlsFront.h"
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
  env.emplace("HOME", home.path().string());
  env.emplace("XDG_CONFIG_HOME", (home / "config").string());
  for (const char* name : {"QUAMO_LPT1", "QUAMO_LPT2", "QUAMO_LPT1_FORMAT", "QUAMO_LPT2_FORMAT",
                           "QUAMO_LPT1_SHIFT", "QUAMO_LPT2_SHIFT"})
    env.emplace(name, "");
  std::vector<std::string> argv = {QUAMO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::filesystem::path log = home / "quamo.log";
  std::filesystem::remove(log);
  int status = RunProgram(argv, env, log);
  std::ifstream in(log, std::ios::binary);
  return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

void WriteConf(const TempDir& home, const std::string& text) {
  std::filesystem::create_directories(home / "config/quamo");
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
      {"C1 controls in a setting",
       {{"QUAMO_LPT1",
         "usb://\xC2\x9B"
         "2J\x9B"
         "31m"}},
       "",
       {"quamo: QUAMO_LPT1: LPT1 = \"usb://\\u009B2J\\x9B31m\": not a destination"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    if (!c.conf.empty()) WriteConf(home, c.conf);
    Finished r = Quamo({}, c.env, home);
    EXPECT_EQ(r.status, 78) << r.output;
    for (const std::string& m : c.messages)
      EXPECT_NE(r.output.find(m), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\x1b"), std::string::npos) << "the screen was taken";
    EXPECT_EQ(r.output.find("\x9B"), std::string::npos) << "a C1 control on standard error";
  }
}

TEST(QuamoPrinters, ThePrintersReportSaysWhereEachPortGoesAndWhetherItAnswers) {
  IppPrinter ipp;
  SocketListener socket;
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), true));
  ASSERT_TRUE(cups.AddQueue("Spare", ipp.Uri(), false));
  TempDir home;
  std::map<std::string, std::string> env = cups.Env();
  env["QUAMO_LPT1"] = ipp.Uri();

  WriteConf(home, "LPT2 = " + socket.Uri() + "\nLPT2.shift = 2mm -1.5mm\n");
  Finished r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string conf = (home / "config/quamo/quamo.conf").string();
  for (const std::string& line :
       {"LPT1  " + ipp.Uri() +
            "  (QUAMO_LPT1)\n      answers: idle\n"
            "      format: PCL (the printer takes PCL)\n      shift: none\n",
        "LPT2  " + socket.Uri() + "  (" + conf +
            ":1)\n      answers: takes connections\n      format: PCL\n"
            "      shift: 2mm -1.5mm (0.079 in right, 0.060 in up)  (" +
            conf + ":2)\n",
        "CUPS destinations on " + cups.Server() + ":\n  Envelopes  (default)\n  Spare\n"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin:\n" << r.output;

  // A printer that gets the PDF: how it offers each envelope (ippeveprinter's own media).
  {
    IppPrinter pdfOnly(IppPrinter::Options{"application/pdf", ""});
    std::map<std::string, std::string> e = env;
    e["QUAMO_LPT1"] = pdfOnly.Uri();
    const Finished p = Quamo({"--printers"}, e, home);
    EXPECT_NE(p.output.find("      format: PDF (the printer takes no PCL)\n"
                            "      envelopes: Commercial #10 ready in by-pass-tray; Commercial #9 "
                            "not supported; Monarch (#7-3/4) not supported; DL supported; "),
              std::string::npos)
        << p.output;
  }

  // A shift that is not two lengths of at most an inch is the 78 report, before anything.
  env["QUAMO_LPT1_SHIFT"] = "3in 0";
  r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 78) << r.output;
  EXPECT_NE(
      r.output.find("quamo: QUAMO_LPT1_SHIFT: LPT1.shift = \"3in 0\": the shift is RIGHT DOWN"),
      std::string::npos)
      << r.output;
  env.erase("QUAMO_LPT1_SHIFT");

  // A port that does not answer makes the status 1; a CUPS queue gets PDF.
  env["QUAMO_LPT1"] = "cups:Spare";
  env["QUAMO_LPT2"] = "socket://localhost:" + std::to_string(FreePort());
  r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("LPT1  cups:Spare  (QUAMO_LPT1)\n      answers: idle\n"
                          "      format: PDF (the printer takes no PCL)\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("      does not answer: " + env["QUAMO_LPT2"].substr(9) +
                          " cannot be reached: Connection refused\n"),
            std::string::npos)
      << r.output;
}

// Runs quamo --printers in a terminal, where a library's prompt would show: whether it
// ended, what it printed and what the terminal showed.
struct TerminalRun {
  bool ended = false;
  std::optional<int> status;
  std::string report, screen;
};
TerminalRun PrintersInTerminal(std::map<std::string, std::string> env, const TempDir& home) {
  env.emplace("HOME", home.path().string());
  env.emplace("XDG_CONFIG_HOME", (home / "config").string());
  TmuxOptions options;
  options.command = {"sh", "-c", "exec \"$0\" --printers >report.txt 2>&1", QUAMO_BINARY};
  options.workdir = home.path();
  options.env = env;
  Tmux t(options);
  TerminalRun r;
  r.ended = t.WaitForExit();
  r.status = t.ExitStatus();
  r.screen = t.Capture().Text();
  std::ifstream in(home / "report.txt", std::ios::binary);
  r.report = std::string(std::istreambuf_iterator<char>(in), {});
  return r;
}

TEST(QuamoPrinters, ThePrintersReportNeverPromptsAndSaysWhatAHostileServerDoes) {
  HostileServer password({HostileServer::Answer::Password, 0, ""});
  HostileServer redirect({HostileServer::Answer::Redirect, 307, "http://192.0.2.9/ipp/print"});
  HostileServer cupsd({HostileServer::Answer::Password, 0, ""});
  TempDir home;
  TerminalRun r = PrintersInTerminal({{"QUAMO_LPT1", password.Uri()},
                                      {"QUAMO_LPT2", redirect.Uri()},
                                      {"CUPS_SERVER", cupsd.Server()}},
                                     home);
  ASSERT_TRUE(r.ended) << "blocked:\n" << r.screen;
  EXPECT_EQ(r.status, 1) << r.report;
  EXPECT_EQ(r.screen.find("assword"), std::string::npos) << r.screen;
  for (const std::string& line :
       {"LPT1  " + password.Uri() +
            "  (QUAMO_LPT1)\n      does not answer: the printer asks for a password; quamo does "
            "not send one (use a CUPS queue that holds the credentials)\n",
        "LPT2  " + redirect.Uri() +
            "  (QUAMO_LPT2)\n      does not answer: redirects to http://192.0.2.9/ipp/print\n",
        "CUPS destinations on " + cupsd.Server() + ": none: the CUPS server at " + cupsd.Server() +
            " asks for a password; quamo does not send one\n"})
    EXPECT_NE(r.report.find(line), std::string::npos) << line << "\nin:\n" << r.report;
  for (const HostileServer* s : {&password, &redirect, &cupsd}) {
    EXPECT_FALSE(s->SawCredentials());
    EXPECT_LE(s->Requests(), 4);
  }
}

TEST(QuamoPrinters, ThePrintersReportTellsNoCupsServerFromNoQueuesAndNamesTheDefault) {
  TempDir home;
  // No server at all, and nobody set a port up: LPT1's default alone decides the status.
  std::map<std::string, std::string> env = {
      {"CUPS_SERVER", "localhost:" + std::to_string(FreePort())}};
  Finished r = Quamo({"--printers"}, env, home);
  if (!std::filesystem::exists("/dev/lp0") && !std::filesystem::exists("/dev/usb/lp0")) {
    EXPECT_EQ(r.status, 1) << r.output;
  }
  EXPECT_NE(r.output.find("CUPS destinations on " + env["CUPS_SERVER"] +
                          ": none: no CUPS server at " + env["CUPS_SERVER"] + "\n"),
            std::string::npos)
      << r.output;
  // LPT2 set up and answering: LPT1, which nobody set up, does not make it fail.
  env["QUAMO_LPT2"] = "pdf:" + (home / "lpt2.pdf").string();
  r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 0) << r.output;

  // A server without queues, then one with a default.
  CupsServer cups;
  env = cups.Env();
  r = Quamo({"--printers"}, env, home);
  EXPECT_NE(
      r.output.find("CUPS destinations on " + cups.Server() + ": none: the server has no queues\n"),
      std::string::npos)
      << r.output;
  IppPrinter ipp;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), true));
  env["QUAMO_LPT1"] = "cups:";
  r = Quamo({"--printers"}, env, home);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("LPT1  cups:  (QUAMO_LPT1)\n      answers: the CUPS default "
                          "destination Envelopes: idle\n"),
            std::string::npos)
      << r.output;
}

// quamo --calibrate as a user runs it: to a printer that takes PDF only, one envelope on
// the #10 it has ready, status 0 once printed; to a pdf: port the preview of the envelope
// asked for; a word it does not take is the usage, a bad shift the 78 report.
TEST(QuamoPrinters, TheCalibrationEnvelopeIsPrintedWithoutTheScreen) {
  TempDir home;
  IppPrinter ipp(IppPrinter::Options{"application/pdf", ""});
  Finished r =
      Quamo({"--calibrate"}, {{"QUAMO_LPT1", ipp.Uri()}, {"QUAMO_LPT1_SHIFT", "1mm 0"}}, home);
  EXPECT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(ipp.Printed().size(), 1u) << r.output;
  EXPECT_EQ(ipp.Printed()[0].substr(0, 5), "%PDF-");
  auto env = ipp.PrintedEnvironments()[0];
  EXPECT_NE(env["IPP_MEDIA_COL"].find("media-source=by-pass-tray"), std::string::npos)
      << env["IPP_MEDIA_COL"];

  const std::string preview = (home / "cal.pdf").string();
  r = Quamo({"--calibrate", "LPT2", "--envelope", "4"}, {{"QUAMO_LPT2", "pdf:" + preview}}, home);
  EXPECT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(home.Exists("cal.pdf")) << r.output;
  EXPECT_EQ(home.Read("cal.pdf").substr(0, 5), "%PDF-");

  r = Quamo({"--calibrate", "--envelope", "9"}, {{"QUAMO_LPT1", "pdf:" + preview}}, home);
  EXPECT_EQ(r.status, 64) << r.output;
  EXPECT_NE(r.output.find("usage: quamo --calibrate"), std::string::npos) << r.output;
  r = Quamo({"--calibrate"}, {{"QUAMO_LPT1", "pdf:" + preview}, {"QUAMO_LPT1_SHIFT", "2in 0"}},
            home);
  EXPECT_EQ(r.status, 78) << r.output;
}

TEST(QuamoPrinters, ThePrintersReportSaysWhatAPdfFileWouldMeet) {
  TempDir home;
  TempDir shared;
  ::chmod(shared.path().c_str(), 01777);
  std::filesystem::create_symlink(home / "victim.pdf", shared / "planted.pdf");
  bool planted = ::lchown((shared / "planted.pdf").c_str(), 65534, 65534) == 0;
  struct Case {
    std::string destination;
    std::string says;
  };
  std::vector<Case> cases = {
      {"pdf:" + (home / "envelope.pdf").string(),
       "      answers: the file " + (home / "envelope.pdf").string() + " can be written\n"},
      {"pdf:" + shared.path().string(),
       "      does not answer: " + shared.path().string() + " is a directory\n"},
      {"pdf:/dev/full",
       "      does not answer: /dev/full is a device, not a file: whether it "
       "takes the PDF shows only when printing\n"},
      {"pdf:" + (home / "no/such/dir/e.pdf").string(), "      does not answer: the directory " +
                                                           (home / "no/such/dir").string() +
                                                           " does not exist\n"},
  };
  if (planted)
    cases.push_back({"pdf:" + (shared / "planted.pdf").string(),
                     "      does not answer: " + (shared / "planted.pdf").string() +
                         " is a link another user put in a shared directory; quamo does not "
                         "follow it\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Finished r = Quamo({"--printers"}, {{"QUAMO_LPT1", c.destination}}, home);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.status, c.says.starts_with("      answers:") ? 0 : 1) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(home / "victim.pdf"));
  EXPECT_FALSE(std::filesystem::exists(home / "envelope.pdf")) << "the report wrote the file";
}

TEST(QuamoPrinters, AnIppsPrinterIsTrustedOnFirstUseAndAChangedCertificateIsRefused) {
  IppPrinter ipp;
  TlsFront front(ipp.port(), "localhost");
  ASSERT_TRUE(front.Running());
  TempDir home;
  std::map<std::string, std::string> env = {{"QUAMO_LPT1", front.Uri()},
                                            {"XDG_STATE_HOME", (home / "state").string()}};
  Finished first = Quamo({"--printers"}, env, home);
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("      TLS: new certificate, trusted now\n"), std::string::npos)
      << first.output;
  EXPECT_TRUE(std::filesystem::exists(home / "state/quamo/localhost.crt"));

  Finished again = Quamo({"--printers"}, env, home);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("      TLS: trusted since 20"), std::string::npos) << again.output;

  front.ChangeCertificate();
  Finished changed = Quamo({"--printers"}, env, home);
  EXPECT_EQ(changed.status, 1) << changed.output;
  EXPECT_NE(changed.output.find("      does not answer: TLS: certificate changed: refused "
                                "(remove " +
                                (home / "state/quamo/localhost.crt").string() +
                                " to trust the new one)\n"),
            std::string::npos)
      << changed.output;

  TlsFront other(ipp.port(), "other.example");
  env["QUAMO_LPT1"] = other.Uri();
  env["XDG_STATE_HOME"] = (home / "fresh").string();
  Finished otherHost = Quamo({"--printers"}, env, home);
  EXPECT_EQ(otherHost.status, 1) << otherHost.output;
  EXPECT_NE(otherHost.output.find(
                "      does not answer: TLS: the certificate names another host: refused\n"),
            std::string::npos)
      << otherHost.output;
  EXPECT_FALSE(std::filesystem::exists(home / "fresh/quamo/localhost.crt"));
}

constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";

// quamo in tmux on a fresh address file, LPT1 at `lpt1`, in the menu.
struct Session {
  Session(const std::string& lpt1, const TempDir& home,
          const std::map<std::string, std::string>& env = {}) {
    work.Write("QUAMO.ADD",
               "Ann Sender\r\n12 Side Road\r\nSpringfield\r\n\r\nBob Receiver\r\n1 Main St\r\n"
               "ANYTOWN ST 12345\r\n\r\n");
    TmuxOptions options;
    // Standard error goes to a file of the working directory, for the reasons at the end.
    options.command = {"sh", "-c", "exec \"$0\" 2>stderr.txt", QUAMO_BINARY};
    options.workdir = work.path();
    options.env = {{"HOME", home.path().string()}, {"QUAMO_LPT1", lpt1}};
    options.env.insert(env.begin(), env.end());
    t = std::make_unique<Tmux>(options);
  }
  std::string Dump() { return test::Dump(*t); }
  // Waits for the clock at the top right to show another second.
  bool ClockMoves() {
    std::string clock = t->Capture().Row(1, 73, 8);
    return t->WaitUntil([&](const TermScreen& screen) { return screen.Row(1, 73, 8) != clock; });
  }
  bool ToMenu() {
    if (!t->WaitFor("Address File=QUAMO.ADD")) return false;
    t->Keys({"Down", "Escape"});
    return t->WaitFor(kMenuReady);
  }
  // Print key, then Enter in the ready box.
  bool StartPrint() {
    t->Type("0");
    if (!t->WaitFor("FLAP AWAY FROM PANEL")) return false;
    t->Key("Enter");
    return true;
  }
  bool BackInMenu(const std::string& without) {
    return t->WaitUntil(
        [&](const TermScreen& s) { return s.Contains(kMenuReady) && !s.Contains(without); });
  }
  // The same envelope to QUAMO.PRT, then exit; the print file's bytes.
  std::string PrintFileAndExit() {
    t->Type("o");
    if (!t->WaitFor("PRINTER (1) :")) return "no output dialog";
    t->Type("3");
    if (!t->WaitFor("HP LJIII:QUAMO.PRT")) return "no print file chosen";
    if (!StartPrint() || !BackInMenu("FLAP AWAY FROM PANEL")) return "not printed";
    t->Type("x");
    if (!t->WaitForExit() || t->ExitStatus() != 0) return "no clean exit";
    return work.Read("QUAMO.PRT");
  }
  // Exactly one document reached `ipp`, byte for byte what QUAMO.PRT gets.
  void ExpectOneDocumentAsThePrintFile(IppPrinter& ipp) {
    ASSERT_TRUE(ipp.WaitForPrinted(1));
    std::string file = PrintFileAndExit();
    ASSERT_EQ(ipp.Printed().size(), 1u);
    EXPECT_EQ(ipp.Printed()[0], file);
  }
  TempDir work;
  std::unique_ptr<Tmux> t;
};

TEST(QuamoPrinters, ThePclJobReachesAnIppsPrinterByteForByte) {
  IppPrinter ipp(IppPrinter::Options{"application/vnd.hp-pcl", "", true});
  TempDir home;
  Session s(ipp.Uri(), home);
  ASSERT_TRUE(s.ToMenu()) << s.Dump();
  ASSERT_TRUE(s.StartPrint()) << s.Dump();
  ASSERT_TRUE(s.BackInMenu("FLAP AWAY FROM PANEL")) << s.Dump();
  s.ExpectOneDocumentAsThePrintFile(ipp);
}

TEST(QuamoPrinters, OutOfPaperShowsTheBoxAndAfterTheRefillOneEnvelopeIsPrinted) {
  IppPrinter ipp;
  TempDir home;
  Session s(ipp.Uri(), home);
  Tmux& t = *s.t;
  ASSERT_TRUE(s.ToMenu()) << s.Dump();

  ipp.EmptyTrays();
  ASSERT_TRUE(s.StartPrint()) << s.Dump();
  ASSERT_TRUE(t.WaitFor("PROBLEM WITH LPT1")) << s.Dump();
  EXPECT_TRUE(t.Capture().Contains("That's 1 Error(s)")) << s.Dump();
  // The clock goes on while the box waits.
  EXPECT_TRUE(s.ClockMoves()) << s.Dump();
  EXPECT_TRUE(ipp.Printed().empty());

  ipp.FillTrays();
  t.Key("Enter");
  ASSERT_TRUE(s.BackInMenu("PROBLEM WITH LPT1")) << s.Dump();
  s.ExpectOneDocumentAsThePrintFile(ipp);
}

// Keys typed while the job is followed are dropped: two Enters would otherwise open the
// ready box and answer it, and a second envelope would be printed unloaded.
TEST(QuamoPrinters, WhileThePrinterPrintsTheClockRunsAndTypedKeysAreDropped) {
  IppPrinter ipp;
  ipp.SlowJobs(4);
  TempDir home;
  Session s(ipp.Uri(), home);
  Tmux& t = *s.t;
  ASSERT_TRUE(s.ToMenu()) << s.Dump();
  ASSERT_TRUE(s.StartPrint()) << s.Dump();
  std::string clock = t.Capture().Row(1, 73, 8);
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen& screen) {
    return screen.Row(1, 73, 8) != clock && screen.Contains("FLAP AWAY FROM PANEL");
  })) << s.Dump();
  t.Key("Enter");
  t.Key("Enter");
  ASSERT_TRUE(ipp.Printed().empty()) << "the printer was too quick for this test";
  ASSERT_TRUE(ipp.WaitForPrinted(1));
  ASSERT_TRUE(s.BackInMenu("FLAP AWAY FROM PANEL")) << s.Dump();
  // The menu takes the next key typed: had an Enter been kept, it would have opened
  // the ready box, and this key would not reach the menu before a second job.
  t.Type("t");
  ASSERT_TRUE(t.WaitFor("TYPE OF FONT (2) :")) << s.Dump();
  EXPECT_EQ(ipp.Printed().size(), 1u);
  EXPECT_FALSE(t.Capture().Contains("PROBLEM WITH")) << s.Dump();
}

TEST(QuamoPrinters, AKeyTypedBeforeTheBoxDoesNotAnswerIt) {
  IppPrinter ipp;
  ipp.SlowJobs(3);
  ipp.FailJobs(true);
  TempDir home;
  Session s(ipp.Uri(), home);
  Tmux& t = *s.t;
  ASSERT_TRUE(s.ToMenu()) << s.Dump();
  ASSERT_TRUE(s.StartPrint()) << s.Dump();
  ASSERT_TRUE(s.ClockMoves()) << s.Dump();
  t.Key("Enter");  // typed while the job is followed, before it is aborted
  ASSERT_TRUE(t.WaitFor("PROBLEM WITH LPT1")) << s.Dump();
  // Were the Enter kept, the box would be answered at once and come back as error 2.
  ASSERT_TRUE(s.ClockMoves()) << s.Dump();
  EXPECT_TRUE(t.Capture().Contains("That's 1 Error(s)")) << s.Dump();

  ipp.FailJobs(false);
  ipp.SlowJobs(0);
  t.Key("Enter");
  ASSERT_TRUE(s.BackInMenu("PROBLEM WITH LPT1")) << s.Dump();
  ASSERT_TRUE(ipp.WaitForPrinted(1));
  EXPECT_FALSE(t.Capture().Contains("That's 2 Error(s)")) << s.Dump();
  EXPECT_EQ(ipp.Printed().size(), 1u);
}

// Prints on a printer that fails every try: the box comes with the clock running and no
// prompt, and is answered until the fifth error ends quamo. What quamo said on standard
// error at the end, or why it got no further.
std::string PrintUntilTheStopBox(Session& s) {
  Tmux& t = *s.t;
  if (!s.ToMenu()) return "no menu" + s.Dump();
  if (!s.StartPrint()) return "no ready box" + s.Dump();
  if (!t.WaitFor("PROBLEM WITH LPT1")) return "no printer box" + s.Dump();
  EXPECT_TRUE(s.ClockMoves()) << s.Dump();
  EXPECT_FALSE(t.Capture().Contains("assword")) << s.Dump();
  for (int n = 1; n <= 4; ++n) {
    if (!t.WaitFor("That's " + std::to_string(n) + " Error(s)")) return "no error " + s.Dump();
    t.Key("Enter");
  }
  if (!t.WaitFor(" NOW TERMINATING")) return "no stop box" + s.Dump();
  if (!t.WaitForExit(std::chrono::milliseconds(20000))) return "no end" + s.Dump();
  EXPECT_EQ(t.ExitStatus(), 2);
  return s.work.Read("stderr.txt");
}

TEST(QuamoPrinters, APrinterThatAsksForAPasswordOrRedirectsIsThePrinterBoxAndSaysWhyAtTheEnd) {
  struct Case {
    HostileServer::Options server;
    std::string reason;
  };
  const Case cases[] = {
      {{HostileServer::Answer::Password, 0, ""},
       "quamo: LPT1: the printer asks for a password; quamo does not send one (use a CUPS queue "
       "that holds the credentials)\n"},
      {{HostileServer::Answer::Redirect, 301, "http://192.0.2.9:631/ipp/print"},
       "quamo: LPT1: redirects to http://192.0.2.9:631/ipp/print\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    HostileServer server(c.server);
    TempDir home;
    Session s(server.Uri(), home);
    std::string said = PrintUntilTheStopBox(s);
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_FALSE(server.SawCredentials());
    // One look per try at most, never a loop.
    EXPECT_LE(server.Requests(), 10);
  }
}

TEST(QuamoPrinters, AnIppsPrinterWithACertificateForAnotherHostGetsNoJob) {
  IppPrinter ipp;
  TlsFront other(ipp.port(), "other.example");
  ASSERT_TRUE(other.Running());
  TempDir home;
  Session s(other.Uri(), home);
  std::string said = PrintUntilTheStopBox(s);
  EXPECT_NE(said.find("quamo: LPT1: TLS: the certificate names another host: refused\n"),
            std::string::npos)
      << said;
  EXPECT_TRUE(ipp.Printed().empty());
}

TEST(QuamoPrinters, ACupsServerThatNeverAnswersLeavesTheClockRunningAndCtrlCWorking) {
  HostileServer silent({HostileServer::Answer::Silence, 0, ""});
  TempDir home;
  Session s("cups:Envelopes", home, {{"CUPS_SERVER", silent.Server()}});
  Tmux& t = *s.t;
  ASSERT_TRUE(s.ToMenu()) << s.Dump();
  ASSERT_TRUE(s.StartPrint()) << s.Dump();
  ASSERT_TRUE(t.WaitUntil([&](const TermScreen&) { return silent.Requests() > 0; })) << s.Dump();
  // The look-up waits on the server; the clock goes on meanwhile, twice over.
  EXPECT_TRUE(s.ClockMoves()) << s.Dump();
  EXPECT_TRUE(s.ClockMoves()) << s.Dump();
  t.Key("C-c");
  ASSERT_TRUE(t.WaitForExit(std::chrono::milliseconds(5000))) << s.Dump();
  EXPECT_EQ(t.ExitStatus(), 128 + SIGINT);
  EXPECT_FALSE(t.State().alternateScreen);
}

}  // namespace
}  // namespace quamo::test
