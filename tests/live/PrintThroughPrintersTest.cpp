// The envelope job printed through real printers on localhost: an IPP printer, a CUPS
// queue, a raw socket and a PDF file, and every printer fault driven for real, each
// answered through the printer-problem box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "address/AddressFile.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "printers/CupsLink.h"
#include "printers/IppJob.h"
#include "printers/OpenPort.h"
#include "printers/PrinterPorts.h"
#include "printers/PrinterReport.h"
#include "printers/PrinterServices.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Step.h"
#include "shell/ErrorRecovery.h"
#include "shell/PrinterWiring.h"
#include "shell/Program.h"
#include "support/PrinterRig.h"
#include "support/TestSession.h"

namespace quamo::test {
namespace {

constexpr const char* kBox = "PROBLEM WITH LPT1    ";

// An IPP printer that takes PDF only and lists the envelope sizes.
const char* const kPdfPrinterAttributes =
    "ATTR mimeMediaType document-format-supported application/pdf\n"
    "ATTR keyword media-supported iso_c5_162x229mm,na_number-10_4.125x9.5in,iso_dl_110x220mm,"
    "na_letter_8.5x11in\n"
    "ATTR keyword media-default na_letter_8.5x11in\n"
    "ATTR keyword media-ready iso_c5_162x229mm,na_number-10_4.125x9.5in,iso_dl_110x220mm,"
    "na_letter_8.5x11in\n"
    "ATTR collection media-size-supported "
    "{MEMBER integer x-dimension 16200 MEMBER integer y-dimension 22900},"
    "{MEMBER integer x-dimension 10477 MEMBER integer y-dimension 24130},"
    "{MEMBER integer x-dimension 11000 MEMBER integer y-dimension 22000},"
    "{MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940}\n";

// What a poppler tool says about a PDF.
std::string PopplerSays(const std::string& tool, const std::filesystem::path& pdf) {
  std::filesystem::path log = pdf.string() + "." + tool + ".txt";
  std::filesystem::remove(log);
  EXPECT_EQ(RunProgram({tool, pdf.string()}, {}, log), 0) << tool;
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The xMin of `word` in pdftotext -bbox's words of the PDF, as text; empty when absent.
std::string PdfWordBox(const std::filesystem::path& pdf, const std::string& word) {
  std::filesystem::path out = pdf.string() + ".bbox.html";
  EXPECT_EQ(
      RunProgram({"pdftotext", "-bbox", pdf.string(), out.string()}, {}, pdf.string() + ".log"), 0);
  std::ifstream in(out);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  const size_t at = html.find(">" + word + "</word>");
  if (at == std::string::npos) return {};
  const size_t start = html.rfind("xMin=\"", at);
  return start == std::string::npos ? std::string() : html.substr(start + 6, 16);
}

// The "Page size" line of pdfinfo, and its page count.
std::string PageSize(const std::string& info) {
  size_t at = info.find("Page size:");
  if (at == std::string::npos) return {};
  size_t end = info.find('\n', at);
  std::string line = info.substr(at + 10, end - at - 10);
  return line.substr(line.find_first_not_of(' '));
}
int Pages(const std::string& info) {
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// True when pdffonts lists fonts and every one is embedded.
bool AllFontsEmbedded(const std::string& fonts) {
  std::istringstream in(fonts);
  std::string line;
  int listed = 0;
  bool all = true;
  std::getline(in, line);
  std::getline(in, line);  // the heading and its rule
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ++listed;
    // name, type (one or two words), encoding, then emb sub uni object ID
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    all = all && w.size() >= 7 && w[w.size() - 5] == "yes";
  }
  return listed > 0 && all;
}

class PrintThroughPrinters : public SessionTest {
 protected:
  PrintThroughPrinters() {
    WriteAddressFile("QUAMO.ADD", {"Ann Sender", "12 Side Road", "Springfield", "", "Bob Receiver",
                                   "1 Main St", "ANYTOWN ST 12345", ""});
    program.settings.barcode =
        print::barcode::ZipBarcode(address::LoadAddressFile(runtime::Files(), "QUAMO.ADD").lines);
    runtime::InstallErrorHandler(
        [this, handle = shell::HandlerFor(program)](const runtime::ProgramError& error) {
          codes.push_back(error.code());
          return handle(error);
        });
  }

  // LPT1 goes to `destination` from now on.
  void Route(const std::string& destination,
             printers::PrintFormat format = printers::PrintFormat::Auto) {
    std::string reason;
    auto d = printers::ParseDestination(destination, dir.path().string(), reason);
    ASSERT_TRUE(d) << reason;
    RouteTo(*d, format);
  }

  void RouteTo(const printers::Destination& destination,
               printers::PrintFormat format = printers::PrintFormat::Auto) {
    setup.port = "LPT1";
    setup.destination = destination;
    setup.format = format;
    setup.origin = "test";
    // As in the program, a port is opened with the services of the envelope it prints.
    routed =
        std::make_unique<runtime::DosFileSystem>(dir.path().string(), [this](const std::string&) {
          printers::PrinterServices services = shell::PdfServices(program.settings.envelopeType);
          services.wait = [](int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          };
          services.problems = &problems;
          return printers::OpenPort(setup, services);
        });
    runtime::AttachFileSystem(routed.get());
  }

  // The job QUAMO.PRT gets for the current settings.
  std::string PrintFileJob() {
    print::PrintSettings& s = program.settings;
    std::string device = s.outputDevice;
    s.outputDevice = "QUAMO.PRT";
    print::PrintEnvelope(runtime::Files(), program.settings);
    s.outputDevice = device;
    return dir.Read("QUAMO.PRT");
  }

  void PrintOnLpt1() {
    program.settings.outputDevice = "LPT1";
    print::PrintEnvelope(runtime::Files(), program.settings);
  }

  // In the box: checks it names the port, then puts the fault right; Enter goes on.
  void AnswerBoxAfter(std::function<void()> fix) {
    keys.Then([this, fix] {
      boxes.push_back(Row(12, 18, 21));
      fix();
    });
    keys.Key("\r");
  }

  printers::PortSetup setup;
  printers::PrinterProblems problems;
  std::unique_ptr<runtime::DosFileSystem> routed;
  std::vector<int> codes;
  std::vector<std::string> boxes;
};

TEST_F(PrintThroughPrinters, PclReachesIppAndSocketPrintersByteForByte) {
  IppPrinter ipp;
  SocketListener socket;
  struct Case {
    int16_t envelopeType;
    std::string copies;
  };
  for (Case c : {Case{1, "1"}, Case{4, "3"}, Case{6, "1"}}) {
    SCOPED_TRACE("envelope type " + std::to_string(c.envelopeType));
    program.settings.envelopeType = c.envelopeType;
    program.settings.copies = c.copies;
    const std::string expected = PrintFileJob();
    ASSERT_GT(expected.size(), 100u);

    size_t before = ipp.Printed().size();
    Route(ipp.Uri(), printers::PrintFormat::Auto);  // the printer lists PCL: the PCL job
    PrintOnLpt1();
    ASSERT_TRUE(ipp.WaitForPrinted(before + 1));
    EXPECT_EQ(ipp.Printed().back(), expected);
    EXPECT_EQ(ipp.PrintedEnvironments().back()["CONTENT_TYPE"], "application/vnd.hp-pcl");

    size_t received = socket.Received().size();
    Route(socket.Uri());
    PrintOnLpt1();
    ASSERT_TRUE(socket.WaitForReceived(received + 1));
    EXPECT_EQ(socket.Received().back(), expected);
  }
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(ipp.Printed().size(), 3u);
}

// A printer that is not there shows the box naming the port; once it is started and
// Enter is pressed, the document arrives. (Every other rule of following a job is in
// the fake-link table of tests/printers/IppJobTest.cpp.)
TEST_F(PrintThroughPrinters, APrinterNotThereShowsTheBoxAndTheDocumentArrivesAfterTheFix) {
  IppPrinter ipp;
  const std::string expected = PrintFileJob();
  Route(ipp.Uri());
  ipp.Kill();
  AnswerBoxAfter([&] { ipp.Start(); });
  PrintOnLpt1();
  EXPECT_EQ(codes, std::vector<int>{runtime::code::kDeviceFault});
  EXPECT_EQ(boxes, std::vector<std::string>{kBox});
  EXPECT_TRUE(keys.Empty());
  ASSERT_TRUE(ipp.WaitForPrinted(1));
  EXPECT_EQ(ipp.Printed(), std::vector<std::string>{expected});
}

TEST_F(PrintThroughPrinters, SocketPrinterGoneShowsTheBoxThenPrintsOnce) {
  const int port = FreePort();
  const std::string expected = PrintFileJob();
  Route("socket://localhost:" + std::to_string(port));
  std::unique_ptr<SocketListener> listener;
  AnswerBoxAfter([&] { listener = std::make_unique<SocketListener>(port); });
  PrintOnLpt1();
  ASSERT_EQ(codes, std::vector<int>{runtime::code::kDeviceFault});
  ASSERT_EQ(boxes, std::vector<std::string>{kBox});
  ASSERT_TRUE(listener->WaitForReceived(1));
  EXPECT_EQ(listener->Received(), std::vector<std::string>{expected});
}

TEST_F(PrintThroughPrinters, APdfFileHasOnePagePerCopyAtTheEnvelopeSize) {
  struct Case {
    int16_t envelopeType;
    std::string copies;
    std::string pageSize;
    int pages;
  };
  const std::vector<Case> cases = {
      {1, "2", "684 x 297 pts", 2},          // Commercial #10
      {2, "1", "639 x 279 pts", 1},          // Commercial #9
      {4, "1", "623.622 x 311.811 pts", 1},  // DL
      {6, "1", "630 x 414 pts", 1},          // the folded card
  };
  // The preview replaces what the file held, through the user's link to it.
  dir.Write("old.pdf", "not a PDF");
  std::filesystem::create_symlink(dir / "old.pdf", dir / "preview.pdf");
  Route("pdf:~/preview.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE("envelope type " + std::to_string(c.envelopeType));
    program.settings.envelopeType = c.envelopeType;
    program.settings.copies = c.copies;
    PrintOnLpt1();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "preview.pdf"));
    std::string pdf = dir.Read("old.pdf");
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    std::string info = PopplerSays("pdfinfo", dir / "old.pdf");
    EXPECT_EQ(PageSize(info).substr(0, c.pageSize.size()), c.pageSize) << info;
    EXPECT_EQ(Pages(info), c.pages);
    EXPECT_TRUE(AllFontsEmbedded(PopplerSays("pdffonts", dir / "old.pdf")));
  }
  EXPECT_TRUE(codes.empty());
  // No temporary file is left beside the preview.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(PrintThroughPrinters, APrinterWithoutPclGetsThePdfWithMediaAndCopies) {
  IppPrinter ipp(IppPrinter::Options{"", kPdfPrinterAttributes});
  program.settings.envelopeType = 4;  // DL
  program.settings.copies = "3";
  Route(ipp.Uri());
  PrintOnLpt1();
  ASSERT_TRUE(ipp.WaitForPrinted(1));
  ASSERT_EQ(ipp.Printed().size(), 1u);
  EXPECT_EQ(ipp.Printed()[0].substr(0, 5), "%PDF-");
  auto env = ipp.PrintedEnvironments()[0];
  EXPECT_EQ(env["CONTENT_TYPE"], "application/pdf");
  EXPECT_EQ(env["IPP_COPIES"], "3");
  // The printer lists the size by name only: libcups gives it its default margins.
  EXPECT_EQ(env["IPP_MEDIA_COL"],
            "{media-bottom-margin=1270 media-left-margin=635 media-right-margin=635 "
            "media-size={x-dimension=11000 y-dimension=22000} media-top-margin=1270}");
  dir.Write("got.pdf", ipp.Printed()[0]);
  std::string info = PopplerSays("pdfinfo", dir / "got.pdf");
  EXPECT_EQ(Pages(info), 1);  // one page; the printer makes the copies
  EXPECT_EQ(PageSize(info).substr(0, 21), "623.622 x 311.811 pts");
  EXPECT_TRUE(codes.empty());
}

// What a printer that takes PDF only is asked for, by what it says of its envelopes:
// the #10 ready in the by-pass tray (ippeveprinter's own media), the #10 supported but not
// ready, DL and C5 only, no envelope at all. Each prints on the #10's media or is the
// box with error 25 and the reason for the end of the run.
TEST_F(PrintThroughPrinters, TheEnvelopeIsAskedForAsThePrinterOffersItOrTheBox) {
  const std::string pdfOnly = "ATTR mimeMediaType document-format-supported application/pdf\n";
  auto sizes = [](const std::vector<std::pair<int, int>>& list) {
    std::string text = "ATTR collection media-size-supported ";
    for (size_t i = 0; i < list.size(); ++i)
      text += (i ? "," : "") + std::string("{MEMBER integer x-dimension ") +
              std::to_string(list[i].first) + " MEMBER integer y-dimension " +
              std::to_string(list[i].second) + "}";
    return text + "\n";
  };
  const std::string letterReady =
      "ATTR collection media-col-ready {MEMBER collection media-size {MEMBER integer "
      "x-dimension 21590 MEMBER integer y-dimension 27940} MEMBER keyword media-source main "
      "MEMBER keyword media-type stationery}\n";
  struct Case {
    const char* what;
    std::string formats, attributes;    // attributes empty: ippeveprinter's own
    std::vector<std::string> mediaCol;  // parts of what the print command sees; empty: the box
  };
  const std::vector<Case> cases = {
      {"#10 ready in the by-pass tray",
       "application/pdf",
       "",
       {"x-dimension=10477", "y-dimension=24130", "media-source=by-pass-tray",
        "media-type=envelope"}},
      {"#10 supported, not ready",
       "",
       pdfOnly + letterReady + sizes({{21590, 27940}, {10477, 24130}}) +
           "ATTR keyword media-source-supported main,manual\n"
           "ATTR keyword media-type-supported stationery,envelope\n",
       {"x-dimension=10477", "y-dimension=24130", "media-source=manual", "media-type=envelope"}},
      {"DL and C5 only", "", pdfOnly + sizes({{11000, 22000}, {16200, 22900}}), {}},
      {"no envelope sizes at all", "", pdfOnly + letterReady + sizes({{21590, 27940}}), {}},
  };
  program.settings.envelopeType = 1;  // Commercial #10
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    codes.clear();
    boxes.clear();
    IppPrinter ipp(IppPrinter::Options{c.formats, c.attributes});
    Route(ipp.Uri());
    if (c.mediaCol.empty()) {
      AnswerBoxAfter([] {});  // the second box finds the script at its end
      EXPECT_THROW(PrintOnLpt1(), ScriptEnded);
      EXPECT_EQ(codes[0], runtime::code::kDeviceFault);
      EXPECT_EQ(boxes[0], kBox);
      EXPECT_NE(problems.Lines().at(0).find(
                    "LPT1: the printer offers no Commercial #10 envelope (4.125 x 9.5 in)"),
                std::string::npos)
          << problems.Lines().at(0);
      EXPECT_TRUE(ipp.Printed().empty());
      continue;
    }
    PrintOnLpt1();
    ASSERT_TRUE(ipp.WaitForPrinted(1));
    auto env = ipp.PrintedEnvironments()[0];
    for (const std::string& part : c.mediaCol)
      EXPECT_NE(env["IPP_MEDIA_COL"].find(part), std::string::npos) << env["IPP_MEDIA_COL"];
    dir.Write("got.pdf", ipp.Printed()[0]);
    EXPECT_EQ(PageSize(PopplerSays("pdfinfo", dir / "got.pdf")).substr(0, 13), "684 x 297 pts");
    // The first line of each block where a LaserJet puts it on the #10: 0.809 in and
    // 3.784 in from the left edge, within half a point.
    for (auto [word, x] : {std::pair{"Ann", 0.809}, {"Bob", 3.784}}) {
      const std::string bbox = PdfWordBox(dir / "got.pdf", word);
      double xMin = -1;
      ASSERT_EQ(std::sscanf(bbox.c_str(), "%lf", &xMin), 1) << word;
      EXPECT_NEAR(xMin, x * 72, 0.5) << word;
    }
    EXPECT_TRUE(codes.empty());
  }
}

// The link reads the printer's own attributes, collections included, one text per value.
TEST_F(PrintThroughPrinters, TheLinkReadsThePrintersAttributes) {
  IppPrinter ipp(IppPrinter::Options{"", kPdfPrinterAttributes});
  printers::Destination d;
  d.kind = printers::DestinationKind::Ipp;
  d.uri = ipp.Uri();
  printers::CupsLink link(
      d, [] { return true; }, 5000);
  ASSERT_EQ(link.Connect(), printers::PrinterLink::Reach::Connected);
  EXPECT_FALSE(link.Supports("document-format", printers::kPclFormat));
  EXPECT_TRUE(link.Supports("document-format", printers::kPdfFormat));
  printers::PrinterAttributes a =
      link.QueryPrinterAttributes({"media-size-supported", "media-ready", "no-such-attribute"});
  ASSERT_EQ(a["media-size-supported"].size(), 4u);
  EXPECT_EQ(a["media-size-supported"][1], "{x-dimension=10477 y-dimension=24130}");
  EXPECT_EQ(a["media-ready"].size(), 4u);
  EXPECT_EQ(a.count("no-such-attribute"), 0u);
  EXPECT_TRUE(link.QueryPrinter().answered);
}

TEST_F(PrintThroughPrinters, ACupsQueueGetsThePdfOnTheEnvelopeNotOnLetter) {
  IppPrinter ipp(IppPrinter::Options{"", kPdfPrinterAttributes});
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), true));
  ASSERT_TRUE(cups.AddQueue("Other", ipp.Uri(), false));
  program.settings.envelopeType = 1;  // Commercial #10
  int printed = 0;
  for (std::string destination : {"cups:Envelopes", "cups:"}) {
    SCOPED_TRACE(destination);
    Route(destination);
    PrintOnLpt1();
    ++printed;
    ASSERT_TRUE(ipp.WaitForPrinted(printed, 30));
    dir.Write("got.pdf", ipp.Printed().back());
    std::string info = PopplerSays("pdfinfo", dir / "got.pdf");
    // Without the envelope's media name CUPS would put the page on Letter. It may turn
    // the page upright; its size stays the envelope's.
    std::string size = PageSize(info);
    double across = 0, down = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &across, &down), 2) << info;
    EXPECT_NEAR(std::max(across, down), 684, 0.1) << info;
    EXPECT_NEAR(std::min(across, down), 297, 0.1) << info;
    // The queue passed the #10's media on to the printer.
    auto env = ipp.PrintedEnvironments().back();
    EXPECT_NE((env["IPP_MEDIA"] + " " + env["IPP_MEDIA_COL"]).find("24130"), std::string::npos)
        << env["IPP_MEDIA"] << " " << env["IPP_MEDIA_COL"];
  }
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(ipp.Printed().size(), 2u);
}

TEST_F(PrintThroughPrinters, OutOfPaperBehindACupsQueueShowsTheBoxAndPrintsOnce) {
  IppPrinter ipp;
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), false));
  program.settings.envelopeType = 1;  // Commercial #10, which the printer lists
  Route("cups:Envelopes");
  setup.timeoutMs = 10000;
  ipp.EmptyTrays();
  AnswerBoxAfter([&] { ipp.FillTrays(); });
  // The queue goes on reporting the empty trays for a moment after the refill, which
  // is no new problem.
  PrintOnLpt1();
  EXPECT_EQ(codes, std::vector<int>{runtime::code::kOutOfPaper});
  EXPECT_EQ(boxes, std::vector<std::string>{kBox});
  ASSERT_TRUE(ipp.WaitForPrinted(1, 30));
  EXPECT_EQ(ipp.Printed().size(), 1u);
}

TEST_F(PrintThroughPrinters, WithoutADeviceLpt1GoesToTheCupsDefaultDestination) {
  printers::Destination byDefault = printers::DefaultDestination("LPT1");
  ASSERT_TRUE(byDefault.cupsFallback);
  byDefault.devicePaths = {(dir / "lp0").string(), (dir / "usb-lp0").string()};
  {
    // No device and no CUPS default destination: the box, as for a missing device.
    CupsServer none;
    RouteTo(byDefault);
    AnswerBoxAfter([] {});  // the second box finds the script at its end
    EXPECT_THROW(PrintOnLpt1(), ScriptEnded);
    EXPECT_EQ(codes, (std::vector<int>{runtime::code::kDeviceFault, runtime::code::kDeviceFault}));
  }
  codes.clear();
  boxes.clear();
  ASSERT_TRUE(keys.Empty());
  IppPrinter ipp;
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), true));
  program.settings.envelopeType = 1;  // Commercial #10, which the printer lists
  RouteTo(byDefault);
  PrintOnLpt1();
  EXPECT_TRUE(codes.empty());
  ASSERT_TRUE(ipp.WaitForPrinted(1, 30));
  EXPECT_EQ(ipp.Printed().size(), 1u);
}

// Printers described by attribute files (ippeveprinter -a), each with envelopes of its
// own: the job asks for the envelope of the type, or says the printer has none.
const char* const kEnvelopeSupportedNotReady =
    "ATTR mimeMediaType document-format-supported application/pdf\n"
    "ATTR keyword media-supported na_letter_8.5x11in,na_number-10_4.125x9.5in,"
    "custom_min_3x5in,custom_max_8.5x14in\n"
    "ATTR keyword media-default na_letter_8.5x11in\n"
    "ATTR collection media-size-supported "
    "{MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940},"
    "{MEMBER integer x-dimension 10477 MEMBER integer y-dimension 24130},"
    "{MEMBER rangeOfInteger x-dimension 7620-21590 MEMBER rangeOfInteger y-dimension 12700-35560}\n"
    "ATTR collection media-col-ready "
    "{MEMBER collection media-size {MEMBER integer x-dimension 21590 MEMBER integer "
    "y-dimension 27940} MEMBER keyword media-source main MEMBER keyword media-type stationery}\n"
    "ATTR keyword media-source-supported auto,main,alternate,manual\n"
    "ATTR keyword media-type-supported stationery,envelope,cardstock\n"
    "ATTR keyword print-scaling-supported auto,fit,none\n";
const char* const kDlAndC5Only =
    "ATTR mimeMediaType document-format-supported application/pdf\n"
    "ATTR keyword media-supported iso_dl_110x220mm,iso_c5_162x229mm\n"
    "ATTR keyword media-default iso_dl_110x220mm\n"
    "ATTR collection media-size-supported "
    "{MEMBER integer x-dimension 11000 MEMBER integer y-dimension 22000},"
    "{MEMBER integer x-dimension 16200 MEMBER integer y-dimension 22900}\n";
const char* const kNoEnvelopes =
    "ATTR mimeMediaType document-format-supported application/pdf\n"
    "ATTR keyword media-supported na_letter_8.5x11in,iso_a4_210x297mm\n"
    "ATTR keyword media-default na_letter_8.5x11in\n"
    "ATTR collection media-size-supported "
    "{MEMBER integer x-dimension 21590 MEMBER integer y-dimension 27940},"
    "{MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700}\n";

// What --printers says of a printer's envelopes.
std::string EnvelopesReported(const std::string& destination) {
  printers::PrinterSetup setup;
  setup.lpt1.port = "LPT1";
  std::string reason;
  auto d = printers::ParseDestination(destination, "/", reason);
  EXPECT_TRUE(d) << reason;
  if (d) setup.lpt1.destination = *d;
  setup.lpt1.origin = "test";
  setup.lpt2.port = "LPT2";
  setup.lpt2.destination.kind = printers::DestinationKind::PdfFile;
  setup.lpt2.destination.path = "/nonexistent/envelope.pdf";
  setup.lpt2.origin = "default";
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  printers::ReportPrinters(setup, out, shell::EveryEnvelopeMedia());
  std::fclose(out);
  std::string report(text, size);
  std::free(text);
  size_t at = report.find("envelopes: ");
  return at == std::string::npos ? report : report.substr(at, report.find('\n', at) - at);
}

TEST_F(PrintThroughPrinters, EachPrinterIsAskedForTheEnvelopeOrSaysItHasNone) {
  struct Print {
    int16_t envelopeType;
    std::string mediaCol;  // what the print command sees; empty: the box and `reason`
    std::string pageSize;  // pdfinfo's
    std::string scaling = {};
    std::string reason = {};
  };
  struct Case {
    std::string name;
    IppPrinter::Options printer;
    std::string reported;  // --printers
    std::vector<Print> prints;
  };
  const std::vector<Case> cases = {
      {"#10 ready in the by-pass tray (ippeveprinter's own media)",
       {"application/pdf", ""},
       "envelopes: Commercial #10 ready in by-pass-tray; Commercial #9 not supported; "
       "Monarch (#7-3/4) not supported; DL supported; pay-a-bill not supported; "
       "folded laser card not supported",
       {{1,
         "{media-bottom-margin=635 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=10477 y-dimension=24130} media-source=by-pass-tray "
         "media-top-margin=635 media-type=envelope}",
         "684 x 297 pts"},
        // DL is in the database but not loaded: fed by hand, as an envelope.
        {4,
         "{media-bottom-margin=635 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=11000 y-dimension=22000} media-source=manual "
         "media-top-margin=635 media-type=envelope}",
         "623.622 x 311.811 pts"}}},
      {"#10 supported but not ready, a custom range for the rest",
       {"", kEnvelopeSupportedNotReady},
       "envelopes: Commercial #10 supported; Commercial #9 supported; Monarch (#7-3/4) "
       "supported; DL supported; pay-a-bill custom size; folded laser card custom size",
       {{1,
         "{media-bottom-margin=1270 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=10477 y-dimension=24130} media-source=manual "
         "media-top-margin=1270 media-type=envelope}",
         "684 x 297 pts", "none"},
        {5,
         "{media-bottom-margin=1270 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=8890 y-dimension=16828} media-source=manual "
         "media-top-margin=1270 media-type=envelope}",
         "477 x 252 pts", "none"},
        {6,
         "{media-bottom-margin=1270 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=14605 y-dimension=22225} media-source=manual "
         "media-top-margin=1270 media-type=cardstock}",
         "630 x 414 pts", "none"}}},
      {"DL and C5 only",
       {"", kDlAndC5Only},
       "envelopes: Commercial #10 not supported; Commercial #9 not supported; Monarch "
       "(#7-3/4) not supported; DL supported; pay-a-bill not supported; folded laser card "
       "not supported",
       {{1, "", "", "", "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)"},
        {4,
         "{media-bottom-margin=1270 media-left-margin=635 media-right-margin=635 "
         "media-size={x-dimension=11000 y-dimension=22000} media-top-margin=1270}",
         "623.622 x 311.811 pts"}}},
      {"no envelope sizes at all",
       {"", kNoEnvelopes},
       "envelopes: Commercial #10 not supported; Commercial #9 not supported; Monarch "
       "(#7-3/4) not supported; DL not supported; pay-a-bill not supported; folded laser "
       "card not supported",
       {{4, "", "", "", "the printer offers no DL envelope (110 x 220 mm)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IppPrinter ipp(c.printer);
    EXPECT_EQ(EnvelopesReported(ipp.Uri()), c.reported);
    Route(ipp.Uri(), printers::PrintFormat::Pdf);
    size_t printed = 0;
    for (const Print& p : c.prints) {
      SCOPED_TRACE("envelope type " + std::to_string(p.envelopeType));
      program.settings.envelopeType = p.envelopeType;
      codes.clear();
      problems.byPort.clear();
      if (!p.reason.empty()) {
        // The box, each time it is answered; nothing is printed on other media.
        AnswerBoxAfter([] {});
        EXPECT_THROW(PrintOnLpt1(), ScriptEnded);
        EXPECT_EQ(codes,
                  (std::vector<int>{runtime::code::kDeviceFault, runtime::code::kDeviceFault}));
        EXPECT_EQ(problems.Lines(), std::vector<std::string>{"LPT1: " + p.reason});
        EXPECT_EQ(ipp.Printed().size(), printed);
        continue;
      }
      PrintOnLpt1();
      EXPECT_TRUE(codes.empty());
      ASSERT_TRUE(ipp.WaitForPrinted(++printed));
      auto env = ipp.PrintedEnvironments().back();
      EXPECT_EQ(env["IPP_MEDIA_COL"], p.mediaCol);
      EXPECT_EQ(env["IPP_PRINT_SCALING"], p.scaling);
      dir.Write("got.pdf", ipp.Printed().back());
      EXPECT_EQ(PageSize(PopplerSays("pdfinfo", dir / "got.pdf")).substr(0, p.pageSize.size()),
                p.pageSize);
    }
  }
}

// Through a CUPS queue the job asks the queue for the envelope the same way; the
// printer behind it gets the envelope's size, and a queue without the envelope is the
// box, as the printer itself would be.
TEST_F(PrintThroughPrinters, ACupsQueueAsksForTheEnvelopeAsThePrinterWould) {
  IppPrinter ipp(IppPrinter::Options{"application/pdf", ""});
  IppPrinter dlOnly(IppPrinter::Options{"", kDlAndC5Only});
  CupsServer cups;
  ASSERT_TRUE(cups.AddQueue("Envelopes", ipp.Uri(), false));
  ASSERT_TRUE(cups.AddQueue("DL", dlOnly.Uri(), false));
  Route("cups:Envelopes");
  struct Print {
    int16_t envelopeType;
    std::string size;      // of the media-col the printer gets
    std::string pageSize;  // pdfinfo's, either way up
  };
  for (const Print& p :
       {Print{1, "media-size={x-dimension=10477 y-dimension=24130}", "684 x 297"},
        Print{4, "media-size={x-dimension=11000 y-dimension=22000}", "623.622 x 311.811"}}) {
    SCOPED_TRACE("envelope type " + std::to_string(p.envelopeType));
    program.settings.envelopeType = p.envelopeType;
    size_t before = ipp.Printed().size();
    PrintOnLpt1();  // returns once the queue says the job is completed
    EXPECT_TRUE(codes.empty());
    ASSERT_TRUE(ipp.WaitForPrinted(before + 1, 30));
    EXPECT_NE(ipp.PrintedEnvironments().back()["IPP_MEDIA_COL"].find(p.size), std::string::npos)
        << ipp.PrintedEnvironments().back()["IPP_MEDIA_COL"];
    dir.Write("got.pdf", ipp.Printed().back());
    std::string size = PageSize(PopplerSays("pdfinfo", dir / "got.pdf"));
    double across = 0, down = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &across, &down), 2) << size;
    double wantAcross = 0, wantDown = 0;
    std::sscanf(p.pageSize.c_str(), "%lf x %lf", &wantAcross, &wantDown);
    EXPECT_NEAR(std::max(across, down), wantAcross, 0.1) << size;
    EXPECT_NEAR(std::min(across, down), wantDown, 0.1) << size;  // CUPS writes the media's own size
  }

  {
    // pay-a-bill, a custom size of the printer's range, through the queue.
    IppPrinter ranged(IppPrinter::Options{"", kEnvelopeSupportedNotReady});
    ASSERT_TRUE(cups.AddQueue("Ranged", ranged.Uri(), false));
    Route("cups:Ranged");
    program.settings.envelopeType = 5;
    PrintOnLpt1();
    EXPECT_TRUE(codes.empty());
    ASSERT_TRUE(ranged.WaitForPrinted(1, 30));
    dir.Write("got.pdf", ranged.Printed().back());
    std::string size = PageSize(PopplerSays("pdfinfo", dir / "got.pdf"));
    double across = 0, down = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &across, &down), 2) << size;
    EXPECT_NEAR(std::max(across, down), 477, 0.1) << size;  // 6.625 in
    EXPECT_NEAR(std::min(across, down), 252, 0.1) << size;  // 3.5 in
  }

  Route("cups:DL");
  program.settings.envelopeType = 1;
  AnswerBoxAfter([] {});
  EXPECT_THROW(PrintOnLpt1(), ScriptEnded);
  EXPECT_EQ(codes, (std::vector<int>{runtime::code::kDeviceFault, runtime::code::kDeviceFault}));
  EXPECT_EQ(problems.Lines(),
            std::vector<std::string>{
                "LPT1: the printer offers no Commercial #10 envelope (4.125 x 9.5 in)"});
  EXPECT_TRUE(dlOnly.Printed().empty());
}

// A link that freezes the printer the moment the job first asks it about its media:
// the printer has answered every plain look and then says nothing more.
class FreezingLink : public printers::PrinterLink {
 public:
  FreezingLink(std::unique_ptr<printers::PrinterLink> link, IppPrinter& printer)
      : link_(std::move(link)), printer_(printer) {}
  Reach Connect() override { return link_->Connect(); }
  bool TimedOut() const override { return link_->TimedOut(); }
  bool Supports(const std::string& a, const std::string& v) override {
    return link_->Supports(a, v);
  }
  printers::PrinterStatus QueryPrinter() override { return link_->QueryPrinter(); }
  printers::PrinterAttributes QueryPrinterAttributes(const std::vector<std::string>& n) override {
    return link_->QueryPrinterAttributes(n);
  }
  std::optional<printers::PrinterMedia> MediaOfSize(int width, int length, bool ready) override {
    printer_.Freeze();
    return link_->MediaOfSize(width, length, ready);
  }
  bool MediaUnknown() const override { return link_->MediaUnknown(); }
  printers::JobStatus QueryJob(int id) override { return link_->QueryJob(id); }
  printers::CreateAnswer CreateJob(const std::vector<printers::JobOption>& o) override {
    return link_->CreateJob(o);
  }
  printers::SendOutcome SendDocument(int id, const std::string& f, std::string_view d) override {
    return link_->SendDocument(id, f, d);
  }
  bool CancelJob(int id) override { return link_->CancelJob(id); }
  std::string Problem() const override { return link_->Problem(); }

 private:
  std::unique_ptr<printers::PrinterLink> link_;
  IppPrinter& printer_;
};

// A printer that stops answering while libcups reads its media tables (on a thread of
// their own): error 24 within the printer timeout, with the reason; the thread keeps
// the connection, and nothing is sent.
TEST_F(PrintThroughPrinters, APrinterSilentAboutItsMediaIsATimeoutNotAMissingEnvelope) {
  IppPrinter ipp(IppPrinter::Options{"application/pdf", ""});
  printers::PortSetup port;
  port.port = "LPT1";
  port.destination.kind = printers::DestinationKind::Ipp;
  port.destination.uri = ipp.Uri();
  port.format = printers::PrintFormat::Pdf;
  port.timeoutMs = 1000;
  printers::PrinterServices services = shell::PdfServices(1);
  int waits = 0;
  services.wait = [&waits](int ms) {
    ++waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  auto out = printers::MakeIppJob(
      port, services,
      [&ipp](const printers::Destination& d, std::function<bool()> keepWaiting, int timeoutMs) {
        return std::make_unique<FreezingLink>(
            printers::MakeCupsLink(d, std::move(keepWaiting), timeoutMs), ipp);
      });
  out->Write(PrintFileJob());
  const auto start = std::chrono::steady_clock::now();
  try {
    out->Close();
    ADD_FAILURE() << "printed";
  } catch (const runtime::ProgramError& e) {
    EXPECT_EQ(e.code(), runtime::code::kDeviceTimeout);
    EXPECT_EQ(e.detail(), "the printer does not say what media it has within 1 s");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(waits, 0);  // the clock and keys had their turns meanwhile
  out.reset();
  ipp.Thaw();
  EXPECT_TRUE(ipp.Printed().empty());
}

}  // namespace
}  // namespace quamo::test
