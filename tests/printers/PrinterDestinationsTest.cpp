/*
 * Checks how destination texts, environment variables and the text of quamo.conf become a printer
 * setup, and what is said when they cannot. The plain tests run tables of inputs through the
 * single parsers, the escaping of foreign text and the choice of config path. The tests on the
 * fixture build a whole setup: each fills a map that stands for the environment, hands over the
 * file as a string, and compares ports, origins and errors.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printers/PrinterDestinations.h"

namespace quamo::printers {
namespace {

using Kind = DestinationKind;

TEST(PrinterDestinations, EachFormIsRead) {
  struct Case {
    std::string text;
    Kind kind;
    std::string target;  // device path, queue, URI, host:port or file
  };
  const std::vector<Case> cases = {
      {"/dev/usb/lp0", Kind::Devices, "/dev/usb/lp0"},
      {"cups:", Kind::Cups, ""},
      {"cups:Envelopes", Kind::Cups, "Envelopes"},
      {"cups:Envelopes/thick", Kind::Cups, "Envelopes/thick"},
      {"ipp://printer.local/ipp/print", Kind::Ipp, "ipp://printer.local/ipp/print"},
      {"ipp://printer.local:8631/ipp/print", Kind::Ipp, "ipp://printer.local:8631/ipp/print"},
      {"ipp://printer.local", Kind::Ipp, "ipp://printer.local/ipp/print"},
      {"ipps://[::1]:8443/ipp/print", Kind::Ipp, "ipps://[::1]:8443/ipp/print"},
      {"socket://10.0.0.7", Kind::Socket, "10.0.0.7:9100"},
      {"socket://printer:9101", Kind::Socket, "printer:9101"},
      {"socket://[::1]:9102/", Kind::Socket, "::1:9102"},
      {"pdf:~/envelope.pdf", Kind::PdfFile, "/home/ann/envelope.pdf"},
      {"pdf:/tmp/e.pdf", Kind::PdfFile, "/tmp/e.pdf"},
      {"pdf:preview.pdf", Kind::PdfFile, "preview.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    std::optional<Destination> d = ParseDestination(c.text, "/home/ann", reason);
    ASSERT_TRUE(d) << reason;
    EXPECT_EQ(d->kind, c.kind);
    // The text stays as it was written even where the target was completed.
    EXPECT_EQ(d->text, c.text);
    std::string target;
    switch (d->kind) {
      case Kind::Devices:
        ASSERT_EQ(d->devicePaths.size(), 1u);
        target = d->devicePaths[0];
        // A device named outright has no CUPS to fall back on, unlike the default for LPT1.
        EXPECT_FALSE(d->cupsFallback);
        break;
      case Kind::Cups:
        target = d->queue;
        break;
      case Kind::Ipp:
        target = d->uri;
        EXPECT_EQ(d->encrypted, c.text.rfind("ipps:", 0) == 0);
        break;
      case Kind::Socket:
        target = d->host + ":" + std::to_string(d->port);
        break;
      case Kind::PdfFile:
        target = d->path;
        break;
    }
    EXPECT_EQ(target, c.target);
  }
}

TEST(PrinterDestinations, WhatCannotBeUnderstoodIsRefusedWithAReason) {
  struct Case {
    std::string text;
    std::string home;
    std::string reasonPart;
  };
  // Ports 0 and 65536 lie just outside 1 to 65535. The home is empty in the one row that needs it,
  // pdf:~/x.pdf, where ~ has nothing to stand for.
  const std::vector<Case> cases = {
      {"", "/h", "no destination"},
      {"LPT1", "/h", "not a destination"},
      {"dev/lp0", "/h", "not a destination"},
      {"usb://HP/LaserJet", "/h", "not a destination"},
      {"lpd://host/queue", "/h", "not a destination"},
      {"/dev/lp0\n", "/h", "control character"},
      {"cups:/x", "/h", "cups:QUEUE"},
      {"cups:a/b/c", "/h", "cups:QUEUE"},
      {"cups:my queue", "/h", "no blanks"},
      {"ipp://", "/h", "no host"},
      {"ipp://:631/ipp/print", "/h", "no host"},
      {"ipp://host:0/ipp", "/h", "port"},
      {"ipp://host:65536/ipp", "/h", "port"},
      {"ipp://host:63a/ipp", "/h", "port"},
      {"ipp://[::1/ipp", "/h", "bracket"},
      {"ipp://ho$t/ipp", "/h", "host name"},
      {"ipp://host/a b", "/h", "URI"},
      {"socket://host/queue", "/h", "no path"},
      {"socket://host:", "/h", "port"},
      {"pdf:", "/h", "needs the name"},
      {"pdf:~/x.pdf", "", "HOME is not set"},
      {"pdf:/tmp/", "/h", "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string reason;
    EXPECT_FALSE(ParseDestination(c.text, c.home, reason));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
  }
}

// What a report shows of text from outside: no byte a terminal would act on.
TEST(Printable, EscapesC0AndC1ControlsAndKeepsEveryOtherCharacter) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"a\x1b[2Jb\x7f", "a\\x1B[2Jb\\x7F"},
      {"CSI \xC2\x9B"
       "31m, NEL \xC2\x85",
       "CSI \\u009B31m, NEL \\u0085"},
      {"lone \x9B"
       "2J",
       "lone \\x9B2J"},
      {"Zo\xC3\xAB \xC2\xA0 \xE2\x82\xAC", "Zo\xC3\xAB \xC2\xA0 \xE2\x82\xAC"},
      {"cut \xC2", "cut \xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

// Builds setups from a map in place of the environment and from the file's text, where no text
// means no file. GoogleTest makes a new fixture for each test, so no entry reaches the next one.
class PrinterSetupReading : public ::testing::Test {
 protected:
  Environment Env() {
    return [this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      // An absent name is kept apart from one set to the empty string, so that a test can check
      // both.
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
  }
  PrinterSetup Read(std::optional<std::string> conf) {
    return ReadPrinterSetup(Env(), conf, "/c/quamo.conf");
  }
  std::map<std::string, std::string> env{{"HOME", "/home/ann"}};
};

TEST_F(PrinterSetupReading, DefaultsWithoutEnvironmentOrFile) {
  PrinterSetup s = Read(std::nullopt);
  EXPECT_TRUE(s.errors.empty());
  EXPECT_EQ(s.lpt1.destination.devicePaths, (std::vector<std::string>{"/dev/lp0", "/dev/usb/lp0"}));
  EXPECT_TRUE(s.lpt1.destination.cupsFallback);
  EXPECT_EQ(s.lpt2.destination.devicePaths, (std::vector<std::string>{"/dev/lp1", "/dev/usb/lp1"}));
  EXPECT_FALSE(s.lpt2.destination.cupsFallback);
  EXPECT_EQ(s.lpt1.origin, "default");
  EXPECT_EQ(s.lpt1.format, PrintFormat::Auto);
  // Compares addresses: Of must give the member itself, not a copy.
  EXPECT_EQ(&s.Of("LPT2"), &s.lpt2);
}

TEST_F(PrinterSetupReading, TheEnvironmentComesBeforeTheFileAndTheFileBeforeTheDefault) {
  env["QUAMO_LPT1"] = "socket://printer";
  env["QUAMO_LPT2_FORMAT"] = "PDF";
  env["QUAMO_LPT1_FORMAT"] = "";  // set but empty: not set
  // The text also tries the loose forms a file may use: blanks around key and value, keys in
  // either case, CR LF, empty lines and comments after # or ;.
  PrinterSetup s = Read(
      "# my printers\n"
      "\n"
      "  LPT1 = /dev/usb/lp3\n"
      "lpt2=ipp://office/ipp/print\r\n"
      "; the second port takes PCL too\n"
      "LPT2.Format = pcl\n"
      "LPT1.format = pcl\n");
  ASSERT_TRUE(s.errors.empty()) << s.errors[0].reason;
  EXPECT_EQ(s.lpt1.destination.kind, Kind::Socket);
  EXPECT_EQ(s.lpt1.origin, "QUAMO_LPT1");
  EXPECT_EQ(s.lpt1.format, PrintFormat::Pcl);
  EXPECT_EQ(s.lpt2.destination.uri, "ipp://office/ipp/print");
  // Comments and empty lines count: lpt2 stands on the fourth line.
  EXPECT_EQ(s.lpt2.origin, "/c/quamo.conf:4");
  EXPECT_EQ(s.lpt2.format, PrintFormat::Pdf);
}

TEST_F(PrinterSetupReading, EveryBadLineIsReportedWithItsLineAndReason) {
  env["QUAMO_LPT2"] = "printer";
  PrinterSetup s = Read(
      "LPT1 = cups:Envelopes\n"
      "LTP1 = /dev/lp0\n"
      "LPT1 /dev/lp0\n"
      "LPT1 = /dev/lp9\n"
      "LPT1.format = postscript\n"
      "LPT2 =\n"
      "\x1b[2J = x\n");
  struct Expected {
    std::string where, part;
  };
  const std::vector<Expected> expected = {
      {"/c/quamo.conf:2", "unknown key \"LTP1\""},  {"/c/quamo.conf:3", "expected KEY = VALUE"},
      {"/c/quamo.conf:4", "already set at line 1"}, {"/c/quamo.conf:5", "pcl, pdf or auto"},
      {"/c/quamo.conf:6", "no destination given"},  {"/c/quamo.conf:7", "unknown key \"\\x1B[2J\""},
      {"QUAMO_LPT2", "not a destination"},
  };
  // Must hold before the loop, which indexes errors by the length of expected.
  ASSERT_EQ(s.errors.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.errors[i].where, expected[i].where);
    EXPECT_NE(s.errors[i].reason.find(expected[i].part), std::string::npos) << s.errors[i].reason;
  }
  // The destination from the file is still taken where the line was understood.
  EXPECT_EQ(s.lpt1.destination.queue, "Envelopes");
}

TEST_F(PrinterSetupReading, AFormatTheDestinationCannotTakeIsAnError) {
  struct Case {
    std::string destination, format;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"/dev/lp0", "pdf", false},       {"/dev/lp0", "pcl", true},
      {"socket://p", "pdf", false},     {"socket://p", "auto", true},
      {"pdf:/tmp/x.pdf", "pcl", false}, {"pdf:/tmp/x.pdf", "pdf", true},
      {"cups:", "pcl", true},           {"ipp://p/ipp/print", "pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination + " " + c.format);
    env["QUAMO_LPT1"] = c.destination;
    env["QUAMO_LPT1_FORMAT"] = c.format;
    EXPECT_EQ(Read(std::nullopt).errors.empty(), c.ok);
  }
}

// A shift is two lengths with their units, each at most an inch, in whole decipoints.
TEST(PrinterShift, ReadInMillimetresAndInchesOrRefused) {
  struct Case {
    std::string text;
    std::optional<std::pair<int, int>> decipoints;  // right, down; nothing: refused
  };
  // A decipoint is 1/720 inch, so 3.0mm is 3 / 25.4 * 720 = 85.04, rounded to 85. 25.4mm is
  // exactly the limit of 720 and passes, while 26mm would be 737. Only 0 may go without a unit.
  const std::vector<Case> cases = {
      {"2mm -1.5mm", std::pair{57, -43}},  // 56.69 and 42.52 decipoints
      {"0.1in 0", std::pair{72, 0}},
      {"0 0", std::pair{0, 0}},
      {"  +1in\t-1IN ", std::pair{720, -720}},
      {"25.4mm -25.4mm", std::pair{720, -720}},
      {".5in 3.0mm", std::pair{360, 85}},
      {"1.01in 0", std::nullopt},  // beyond an inch
      {"0 -26mm", std::nullopt},
      {"2 3", std::nullopt},  // no unit
      {"2mm", std::nullopt},  // one length
      {"1mm 2mm 3mm", std::nullopt},
      {"2cm 0", std::nullopt},
      {"mm 0", std::nullopt},
      {"-in 0", std::nullopt},
      {"1e1mm 0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    std::string reason;
    const std::optional<Shift> shift = ParseShift(c.text, reason);
    ASSERT_EQ(shift.has_value(), c.decipoints.has_value()) << reason;
    if (!shift) {
      EXPECT_NE(reason.find("RIGHT DOWN"), std::string::npos);
      continue;
    }
    EXPECT_EQ(shift->right, c.decipoints->first);
    EXPECT_EQ(shift->down, c.decipoints->second);
  }
  std::string reason;
  // The inches come from the rounded decipoints: 43 / 720 gives 0.060, where 1.5mm itself would
  // give 0.059. A negative second length is reported as up.
  EXPECT_EQ(ShiftReport(*ParseShift("2mm -1.5mm", reason)),
            "2mm -1.5mm (0.079 in right, 0.060 in up)");
  EXPECT_EQ(ShiftReport(Shift{}), "none");
}

TEST_F(PrinterSetupReading, AShiftBelongsToItsPortTheEnvironmentFirst) {
  env["QUAMO_LPT2_SHIFT"] = "-1mm 1mm";
  PrinterSetup s = Read(
      "LPT1.shift = 0.1in 0\n"
      "lpt2.SHIFT = 5mm 5mm\n");
  ASSERT_TRUE(s.errors.empty()) << s.errors[0].reason;
  EXPECT_EQ(s.lpt1.shift.right, 72);
  EXPECT_EQ(s.lpt1.shift.down, 0);
  EXPECT_EQ(s.lpt1.shiftOrigin, "/c/quamo.conf:1");
  // 1mm is 28.35 decipoints; the 5mm in the file would have given 142.
  EXPECT_EQ(s.lpt2.shift.right, -28);
  EXPECT_EQ(s.lpt2.shift.down, 28);
  EXPECT_EQ(s.lpt2.shiftOrigin, "QUAMO_LPT2_SHIFT");
  const PrinterSetup none = Read(std::nullopt);
  EXPECT_EQ(none.lpt1.shift.right, 0);
  // A shift nobody set has an empty origin, where an unset destination says default.
  EXPECT_EQ(none.lpt1.shiftOrigin, "");
}

// A bad shift is a setting that cannot be understood: the 78 report names where it is.
TEST_F(PrinterSetupReading, ABadShiftIsReportedWhereItIs) {
  env["QUAMO_LPT1_SHIFT"] = "3in 0";
  // The good LPT1.shift on the second line does not hide the bad variable, which is still
  // reported.
  PrinterSetup s = Read("LPT2.shift = left\nLPT1.shift = 1mm 1mm\n");
  ASSERT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(s.errors[0].where, "/c/quamo.conf:1");
  EXPECT_NE(s.errors[0].reason.find("at most 1 in"), std::string::npos) << s.errors[0].reason;
  EXPECT_EQ(s.errors[1].where, "QUAMO_LPT1_SHIFT");
  // The reason quotes the setting by its key in the file even though it came from a variable.
  EXPECT_NE(s.errors[1].reason.find("LPT1.shift = \"3in 0\""), std::string::npos)
      << s.errors[1].reason;
}

TEST(PrinterDestinations, ConfigPathFollowsXdgRules) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string path;
  };
  // An empty or relative XDG_CONFIG_HOME is passed over in favour of .config under HOME; with
  // neither variable set the path is empty.
  const std::vector<Case> cases = {
      {"/x/conf", "/home/ann", "/x/conf/quamo/quamo.conf"},
      {std::nullopt, "/home/ann", "/home/ann/.config/quamo/quamo.conf"},
      {"", "/home/ann", "/home/ann/.config/quamo/quamo.conf"},
      {"relative/conf", "/home/ann", "/home/ann/.config/quamo/quamo.conf"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Environment env = [&](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CONFIG_HOME") return c.xdg;
      if (name == "HOME") return c.home;
      return std::nullopt;
    };
    EXPECT_EQ(ConfigPath(env), c.path);
  }
}

}  // namespace
}  // namespace quamo::printers
