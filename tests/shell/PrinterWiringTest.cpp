#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Step.h"
#include "runtime/TextFile.h"
#include "shell/PrinterWiring.h"
#include "support/TestSession.h"

namespace quamo::shell {
namespace {

// The PDF lent to the printers takes the letters code page 437 lacks from the address
// file the run's settings name, read when the PDF is made.
class PdfWiring : public test::SessionTest {
 protected:
  PdfWiring() {
    program.settings.addressFileName = "MAIL.ADD";
    program.settings.outputDevice = "QUAMO.PRT";
    program.settings.barcode = "NONE FOUND0";
    // Ł, Ź and ł are not in code page 437: the job has "?" for them.
    WriteAddressFile("MAIL.ADD", {"Jo Sender", "", "", "", "Jan Kowalski", "ul. Piotrkowska 104",
                                  "90-001 \xC5\x81\xC3\xB3"
                                  "d\xC5\xBA",
                                  "POLSKA"});
    print::PrintEnvelope(runtime::Files(), program.settings);
    job = dir.Read("QUAMO.PRT");
  }
  std::string job;
};

TEST_F(PdfWiring, ThePdfHasTheAddressFilesOwnLetters) {
  const printers::PrinterServices services =
      PdfServices(1, AddressFileLines(files, program.settings.addressFileName));
  const runtime::TextFile file = runtime::ReadTextFile(files, "MAIL.ADD", {"TEST", "", "", ""});
  const std::string pdf = services.renderPdf(job, 1);
  EXPECT_EQ(pdf, print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(1), file.lines));
  EXPECT_NE(pdf, print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(1)));
  EXPECT_EQ(PdfServices(1).renderPdf(job, 1), print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(1)))
      << "without lines, the job's glyphs";
}

// Without the file the PDF is still made, with the job's own glyphs, and the error
// handler never hears of it: the print job goes on.
TEST_F(PdfWiring, WithoutTheFileThePdfShowsTheJobsGlyphs) {
  int handled = 0;
  runtime::InstallErrorHandler([&](const runtime::ProgramError&) {
    ++handled;
    return runtime::Recovery::Retry;
  });
  const printers::PrinterServices services =
      PdfServices(1, AddressFileLines(files, program.settings.addressFileName));
  const std::string glyphs = print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(1));
  files.FailOn({test::FailingFileSystem::Op::OpenInput, "MAIL.ADD", 70, "", 1, 0});
  EXPECT_EQ(services.renderPdf(job, 1), glyphs) << "a file that cannot be read";
  files.FailOn({test::FailingFileSystem::Op::Read, "MAIL.ADD", 57, "", 1, 0});
  EXPECT_EQ(services.renderPdf(job, 1), glyphs) << "a read that fails";
  std::filesystem::remove(dir / "MAIL.ADD");
  EXPECT_EQ(services.renderPdf(job, 1), glyphs) << "a file that is gone";
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(files.Failed(), 2);
  EXPECT_FALSE(dir.Exists("MAIL.ADD")) << "no default file is written for the PDF";
}

}  // namespace
}  // namespace quamo::shell
