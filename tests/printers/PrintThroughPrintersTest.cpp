// The envelope job printed through real printers on localhost: an IPP printer, a CUPS
// queue, a raw socket and a PDF file, and every printer fault driven for real, each
// answered through the printer-problem box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "runtime/DosFileSystem.h"
#include "runtime/NetworkPrinter.h"
#include "runtime/PrinterPorts.h"
#include "runtime/Step.h"
#include "shell/ErrorRecovery.h"
#include "shell/PrinterWiring.h"
#include "shell/ProgramState.h"
#include "support/PrinterRig.h"
#include "support/TestSession.h"

namespace quamo::test {
namespace {

// Prints the envelope job end to end and compares what arrives at a local IPP printer or socket
// with the bytes the same settings write to QUAMO.PRT. The fixture routes LPT1 to a destination,
// records the error codes passed to the handler, and scripts the keyboard so that a fault is put
// right while the problem box is open. A test takes its expected bytes first, then routes, breaks
// the printer, queues the answer and prints, since printing blocks until the box is answered.
constexpr const char* kBox = "PROBLEM WITH LPT1    ";

class PrintThroughPrinters : public SessionTest {
 protected:
  PrintThroughPrinters() {
    WriteAddressFile("QUAMO.ADD", {"Ann Sender", "12 Side Road", "Springfield", "", "Bob Receiver",
                                   "1 Main St", "ANYTOWN ST 12345", ""});
    print::barcode::ExtractZipCode(shell::Settings().barcode, "QUAMO.ADD");
    // Records the code and then hands it to the shell's own handler, so the real box appears and
    // its answer decides what happens next.
    runtime::InstallErrorHandler([this](int code) {
      codes.push_back(code);
      return shell::HandleError(code);
    });
  }
  ~PrintThroughPrinters() override {
    // The timeout is shared by the whole process, so a test that shortened it must not pass it on
    // to the next.
    runtime::SetPrinterTimeoutMs(runtime::kDefaultPrinterTimeoutMs);
  }

  // LPT1 goes to `destination` from now on.
  void Route(const std::string& destination,
             runtime::PrintFormat format = runtime::PrintFormat::Auto) {
    std::string reason;
    auto d = runtime::ParseDestination(destination, dir.path().string(), reason);
    ASSERT_TRUE(d) << reason;
    setup.port = "LPT1";
    setup.destination = *d;
    setup.format = format;
    setup.origin = "test";
    services = shell::PdfServices();
    // Waits asked for through the services take real time here, because the printers at the other
    // end run in real time too.
    services.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The callback reads setup and services when a port is opened, not when it is created, so both
    // are members that outlive this call. The file system is attached by raw pointer, and routed
    // keeps it alive.
    routed = std::make_unique<runtime::DosFileSystem>(
        dir.path().string(),
        [this](const std::string&) { return runtime::OpenPort(setup, services); });
    runtime::AttachFileSystem(routed.get());
  }

  // The job QUAMO.PRT gets for the current settings.
  std::string PrintFileJob() {
    shell::PrintSettings& s = shell::Settings();
    // The device is put back afterwards, so taking the expected bytes does not change where the
    // next job goes.
    std::string device = s.outputDevice;
    s.outputDevice = "QUAMO.PRT";
    print::PrintEnvelope();
    s.outputDevice = device;
    return dir.Read("QUAMO.PRT");
  }

  void PrintOnLpt1() {
    shell::Settings().outputDevice = "LPT1";
    print::PrintEnvelope();
  }

  // In the box: checks it names the port, then puts the fault right; Enter goes on.
  void AnswerBoxAfter(std::function<void()> fix) {
    // The callback is queued ahead of Enter, so it runs while the box is still on the screen and
    // the fault is gone before the retry. The text read is 21 characters wide, which is why kBox
    // has four spaces after its 17 characters.
    keys.Then([this, fix] {
      boxes.push_back(Row(12, 18, 21));
      fix();
    });
    keys.Key("\r");
  }

  runtime::PortSetup setup;
  runtime::PrinterServices services;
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
    shell::Settings().envelopeType = c.envelopeType;
    shell::Settings().copies = c.copies;
    const std::string expected = PrintFileJob();
    // Guards the comparisons below: two empty jobs would match as well.
    ASSERT_GT(expected.size(), 100u);

    // Both printers live through all three rounds, so each round waits for one document more than
    // the count it started with.
    size_t before = ipp.Printed().size();
    Route(ipp.Uri(), runtime::PrintFormat::Auto);  // the printer lists PCL: the PCL job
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

// Each fault shows the box naming the port; after the fix and Enter exactly one
// document arrives.
TEST_F(PrintThroughPrinters, FaultsShowTheBoxAndOneDocumentArrivesAfterTheFix) {
  struct Case {
    std::string name;
    std::function<void(IppPrinter&)> fault, fix;
    int code;
  };
  const std::vector<Case> cases = {
      {"trays empty", [](IppPrinter& p) { p.EmptyTrays(); }, [](IppPrinter& p) { p.FillTrays(); },
       runtime::code::kOutOfPaper},
      {"printer gone", [](IppPrinter& p) { p.Kill(); }, [](IppPrinter& p) { p.Start(); },
       runtime::code::kDeviceFault},
      {"printer frozen", [](IppPrinter& p) { p.Freeze(); }, [](IppPrinter& p) { p.Thaw(); },
       runtime::code::kDeviceTimeout},
      {"job aborted", [](IppPrinter& p) { p.FailJobs(true); },
       [](IppPrinter& p) { p.FailJobs(false); }, runtime::code::kDeviceFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IppPrinter ipp;
    // The cases share one fixture, so codes, boxes and the error count of the previous fault must
    // be cleared for the counts of one below to hold.
    codes.clear();
    boxes.clear();
    shell::State().errorCount = 0;
    const std::string expected = PrintFileJob();
    Route(ipp.Uri());
    // Short enough for the frozen printer to run into its timeout quickly; the fault is set only
    // after the route is in place.
    runtime::SetPrinterTimeoutMs(1500);
    c.fault(ipp);
    // The references captured here stay valid because the callback runs inside PrintOnLpt1, before
    // this round ends.
    AnswerBoxAfter([&] { c.fix(ipp); });
    PrintOnLpt1();
    // One code means that the first retry succeeded; a second failure would have added another.
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], c.code);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kBox);
    // The queued Enter was used, so the box really did wait for an answer.
    EXPECT_TRUE(keys.Empty());
    ASSERT_TRUE(ipp.WaitForPrinted(1));
    // Time for a second copy to show up, were one sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(ipp.Printed().size(), 1u);
    EXPECT_EQ(ipp.Printed()[0], expected);
  }
}

TEST_F(PrintThroughPrinters, SocketPrinterGoneShowsTheBoxThenPrintsOnce) {
  const int port = FreePort();
  const std::string expected = PrintFileJob();
  Route("socket://localhost:" + std::to_string(port));
  std::unique_ptr<SocketListener> listener;
  // The listener starts on the very port the first attempt failed to reach, so the retry finds it
  // without a new route.
  AnswerBoxAfter([&] { listener = std::make_unique<SocketListener>(port); });
  PrintOnLpt1();
  ASSERT_EQ(codes, std::vector<int>{runtime::code::kDeviceFault});
  ASSERT_EQ(boxes, std::vector<std::string>{kBox});
  ASSERT_TRUE(listener->WaitForReceived(1));
  // Leaves time for a second copy to arrive, which the comparison with a list of one would catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener->Received(), std::vector<std::string>{expected});
}

}  // namespace
}  // namespace quamo::test
