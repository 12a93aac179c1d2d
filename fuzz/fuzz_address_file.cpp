// Any bytes as the address file: shown in the picture, loaded, searched for a ZIP
// code, saved, printed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "address/AddressFile.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "shell/AddressEditor.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainMenu.h"

using namespace quamo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Session s;
  runtime::InstallErrorHandler(shell::HandlerFor(s.program));
  std::string bytes(reinterpret_cast<const char*>(data), size);
  s.dir.Write("QUAMO.ADD", bytes);
  print::PrintSettings& settings = s.program.settings;
  try {
    shell::EnvelopeFrame(settings);
    address::AddressLines lines = address::LoadAddressFile("QUAMO.ADD").lines;
    settings.barcode = print::barcode::ZipBarcode(lines);
    shell::ShowBarcodeResult(settings.barcode);
    if (settings.barcode.size() < 4) fuzz::Broken("bar-code string too short: " + settings.barcode);
    address::SaveAddressFile("QUAMO.ADD", address::NewAddressFile(lines));
    if (!fuzz::IsEightCrLfLines(s.dir.Read("QUAMO.ADD"))) fuzz::Broken("saved file not 8 lines");
    if (address::LoadAddressFile("QUAMO.ADD").lines != lines) fuzz::Broken("save and load differ");
    settings.outputDevice = "QUAMO.PRT";
    settings.envelopeType = static_cast<int16_t>(1 + size % 6);
    settings.mailingPointSize = bytes.substr(0, 2);
    print::PrintEnvelope(settings);
    std::string job = s.dir.Read("QUAMO.PRT");
    if (!fuzz::EndsTheJob(job)) fuzz::Broken("job does not end in the reset");
    // The address text is copied unchanged, so look only before the return block.
    std::string head = job.substr(0, job.find("\x1b(s12V"));
    bool bars = head.find("\x1b*t300R") != std::string::npos;
    bool digit = !settings.barcode.empty() && settings.barcode[0] >= '0' && settings.barcode[0] <= '9';
    if (bars != digit) fuzz::Broken("bar code printed for " + settings.barcode);
  } catch (const runtime::FatalError& e) {
    fuzz::Broken("fatal error " + std::to_string(e.code) + " at " + e.place);
  }
  return 0;
}
