#include "printers/PdfFileJob.h"

#include <algorithm>

#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// The envelope as a PDF file, one page per copy. The file is written beside the
// target and renamed over it, so it holds a whole PDF or what it held before.
class PdfFileOutput : public OutputChannel {
 public:
  PdfFileOutput(PortSetup setup, PrinterServices services)
      : setup_(std::move(setup)), services_(std::move(services)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    std::string pdf =
        RenderPdf(setup_, services_, job_, std::max(1, services_.mediaOf(job_).copies));
    // Written as the print file is: no link another user planted in a shared
    // directory is followed, a FIFO without a reader is no wait, and a regular file
    // holds the whole PDF or what it held before.
    try {
      // pdf:- is standard output.
      std::unique_ptr<OutputChannel> out =
          setup_.destination.path == "-"
              ? OpenStandardOutput()
              : OpenOutputPath(setup_.destination.path, OutputMode::Truncate);
      out->Write(pdf);
      out->Close();
    } catch (const ProgramError& e) {
      throw ProgramError(code::kDeviceFault, DeviceNameOf(setup_.port),
                         "the PDF could not be written to " + setup_.destination.path + ": " +
                             StandardMessage(e.code()));
    }
  }

 private:
  PortSetup setup_;
  PrinterServices services_;
  std::string job_;
};

}  // namespace

std::unique_ptr<OutputChannel> MakePdfFileJob(PortSetup setup, PrinterServices services) {
  return std::make_unique<PdfFileOutput>(std::move(setup), std::move(services));
}

}  // namespace quamo::printers
