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

std::unique_ptr<OutputChannel> OpenPort(const PortSetup& setup, const PrinterServices& services) {
  const Destination& d = setup.destination;
  switch (d.kind) {
    case DestinationKind::Devices: {
      if (auto out = OpenPrinterDevice(setup.port, d.devicePaths, setup.timeoutMs)) return out;
      if (d.cupsFallback) {
        NoSigpipe guard;
        if (CupsDefaultExists()) return MakeIppJob(CupsDefaultOf(setup), services, MakeCupsLink);
      }
      throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
    }
    case DestinationKind::Cups:
    case DestinationKind::Ipp:
      return MakeIppJob(setup, services, MakeCupsLink);
    case DestinationKind::Socket:
      return MakeSocketJob(setup, services);
    case DestinationKind::PdfFile:
      return MakePdfFileJob(setup, services);
  }
  throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port));
}

}  // namespace quamo::printers
