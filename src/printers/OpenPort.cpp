/*
 * Turns a port's setup into an output channel, choosing by destination kind between a device file,
 * an IPP job, a raw socket and a PDF file. OpenPort wraps the channel that Open picks, so a
 * ProgramError from opening, writing or closing is noted under the port's name and still reaches
 * the caller. A Close that succeeds notes an empty reason instead.
 */
#include "printers/OpenPort.h"

#include "printers/CupsLink.h"
#include "printers/IppJob.h"
#include "printers/PdfFileJob.h"
#include "printers/PrinterPorts.h"
#include "printers/SocketJob.h"
#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

namespace {

// Why a failure of `port` happened, for the end of the run: the failure's own words,
// or the meaning of its code.
std::string WhyOf(const ProgramError& e) {
  if (!e.detail().empty()) return e.detail();
  switch (e.code()) {
    case code::kOutOfPaper:
      return "the printer is out of paper";
    case code::kDeviceTimeout:
      return "the printer made no progress in time";
    default:
      return "the printer failed (" + StandardMessage(e.code()) + ")";
  }
}

// Keeps, for the end of the run, why the port failed last; a port that then prints
// has nothing left to say.
class ProblemKeepingOutput : public OutputChannel {
 public:
  ProblemKeepingOutput(std::unique_ptr<OutputChannel> out, std::string port,
                       PrinterServices services)
      : out_(std::move(out)), port_(std::move(port)), services_(std::move(services)) {}
  void Write(std::string_view bytes) override {
    try {
      out_->Write(bytes);
    } catch (const ProgramError& e) {
      // Only ProgramError is noted; other exceptions pass through unrecorded.
      NoteProblem(services_, port_, WhyOf(e));
      throw;
    }
  }
  void Close() override {
    try {
      out_->Close();
    } catch (const ProgramError& e) {
      NoteProblem(services_, port_, WhyOf(e));
      throw;
    }
    // Reached only when Close returned normally. Write does not do this, because a channel that
    // gathers the job has printed nothing before Close.
    NoteProblem(services_, port_, {});
  }
  void Cancel() override { out_->Cancel(); }

 private:
  std::unique_ptr<OutputChannel> out_;
  std::string port_;
  // A copy, so the channel does not depend on how long the caller's services live.
  PrinterServices services_;
};

std::unique_ptr<OutputChannel> Open(const PortSetup& setup, const PrinterServices& services) {
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices: {
      std::string why;
      // A null result is not yet an error: why then holds the reason, and the CUPS fallback may
      // still serve the port.
      if (auto out = OpenPrinterDevice(setup.port, d.devicePaths, setup.timeoutMs, &why))
        return out;
      if (d.cupsFallback) {
        // Lives to the end of this block, covering both the CUPS query and MakeIppJob.
        NoSigpipe guard;
        std::string cupsProblem;
        if (CupsDefault(setup.timeoutMs, services.wait, cupsProblem))
          return MakeIppJob(CupsDefaultOf(setup), services, MakeCupsLink);
        // No server and a server without a default both mean nobody set CUPS up.
        bool unset = cupsProblem.starts_with("no CUPS default destination") ||
                     cupsProblem.starts_with("no CUPS server at");
        // This depends on the opening words of CupsDefault's messages; if they change, the full
        // CUPS text is appended instead.
        why += unset ? " and no CUPS destination is set up" : " and " + cupsProblem;
      }
      throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port),
                         "no printer: " + why + " (quamo --printers, or QUAMO_" + setup.port +
                             "=pdf:~/envelope.pdf)");
    }
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return MakeIppJob(setup, services, MakeCupsLink);
    case DestinationKind::Socket:
      return MakeSocketJob(setup, services);
    case DestinationKind::PdfFile:
      return MakePdfFileJob(setup, services);
  }
  // Reached only if kind matches no case. With no detail given, WhyOf falls back to the code's
  // standard message.
  throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
}

}  // namespace

std::unique_ptr<OutputChannel> OpenPort(const PortSetup& setup, const PrinterServices& services) {
  try {
    // Open runs before the wrapper exists, so its failures have to be noted here.
    return std::make_unique<ProblemKeepingOutput>(Open(setup, services), setup.port, services);
  } catch (const ProgramError& e) {
    NoteProblem(services, setup.port, WhyOf(e));
    throw;
  }
}

}  // namespace quamo::printers
