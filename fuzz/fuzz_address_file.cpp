// Any bytes as the address file: shown in the picture, loaded, searched for a ZIP
// code, saved, printed. Whatever the bytes, in code page 437 or UTF-8, with CR LF,
// CR or LF, a save keeps every line and the ends of every line it did not give the
// file's own line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "address/AddressFile.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "shell/AddressEditor.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainMenu.h"

using namespace quamo;

namespace {

// Every line and line end of a load, lines 1-8 given `end` when they have one.
struct Lines {
  std::vector<std::string> texts;
  std::vector<runtime::LineEnd> ends;
  bool operator==(const Lines&) const = default;
};

Lines AllLines(const address::AddressFile& file) {
  Lines all;
  for (const std::string& line : file.lines) all.texts.push_back(line);
  for (const runtime::TextLine& line : file.rest) {
    all.texts.push_back(line.text);
    all.ends.push_back(line.end);
  }
  return all;
}

// Whether every line of `bytes` ends in LF (and one at least has an end).
bool AllLf(const std::string& bytes) {
  bool any = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') return false;
    if (bytes[i] == '\n') any = true;
  }
  return any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Session s;
  runtime::InstallErrorHandler(shell::HandlerFor(s.program));
  std::string bytes(reinterpret_cast<const char*>(data), size);
  s.dir.Write("QUAMO.ADD", bytes);
  print::PrintSettings& settings = s.program.settings;
  try {
    shell::EnvelopeFrame(settings);
    address::AddressFile file = address::LoadAddressFile(runtime::Files(), "QUAMO.ADD");
    settings.barcode = print::barcode::ZipBarcode(file.lines);
    shell::ShowBarcodeResult(settings.barcode);
    if (settings.barcode.size() < 4) fuzz::Broken("bar-code string too short: " + settings.barcode);

    address::SaveAddressFile(runtime::Files(), "QUAMO.ADD", file);
    if (s.dir.Exists("QUAMO.ADD~")) fuzz::Broken("a backup of a file nobody changed");
    const std::string saved = s.dir.Read("QUAMO.ADD");
    address::AddressFile again = address::LoadAddressFile(runtime::Files(), "QUAMO.ADD");
    if (AllLines(again) != AllLines(file)) fuzz::Broken("a line or a line end changed");
    if (again.encoding != file.encoding) fuzz::Broken("the encoding changed");
    if (again.lineEnd != file.lineEnd) fuzz::Broken("the line end of lines 1-8 changed");
    if (AllLf(bytes) && !AllLf(saved)) fuzz::Broken("an LF file saved with CR");
    if (!AllLf(bytes) && file.rest.empty() && !fuzz::IsEightCrLfLines(saved))
      fuzz::Broken("saved file not 8 CR LF lines");
    address::SaveAddressFile(runtime::Files(), "QUAMO.ADD", again);
    if (s.dir.Read("QUAMO.ADD") != saved) fuzz::Broken("a second save changed the file");

    settings.outputDevice = "QUAMO.PRT";
    settings.envelopeType = static_cast<int16_t>(1 + size % 6);
    settings.mailingPointSize = bytes.substr(0, 2);
    print::PrintEnvelope(runtime::Files(), settings);
    std::string job = s.dir.Read("QUAMO.PRT");
    if (!fuzz::EndsTheJob(job)) fuzz::Broken("job does not end in the reset");
    // The address text is copied unchanged, so look only before the return block.
    std::string head = job.substr(0, job.find("\x1b(s12V"));
    bool bars = head.find("\x1b*t300R") != std::string::npos;
    bool digit =
        !settings.barcode.empty() && settings.barcode[0] >= '0' && settings.barcode[0] <= '9';
    if (bars != digit) fuzz::Broken("bar code printed for " + settings.barcode);
  } catch (const runtime::FatalError& e) {
    fuzz::Broken("fatal error " + std::to_string(e.code) + " at " + e.place);
  }
  return 0;
}
