// Any bytes as quamo.conf, as the variables of the environment and as one destination:
// every setting is understood or reported, never half taken.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "printers/PrinterDestinations.h"

using namespace quamo;

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and count as
// below 32. Bytes from 128 up therefore pass, and so does empty text.
bool Printable(const std::string& text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return false;
  }
  return true;
}

// Aborts through Broken at the first rule that fails, with `where` naming the setting in the
// message. The switch tests what the chosen kind needs; the loop after it tests the text fields
// whatever the kind.
void CheckDestination(const printers::Destination& d, const std::string& where) {
  using Kind = printers::DestinationKind;
  switch (d.kind) {
    case Kind::Devices:
      // The two empty tests come first, as [0][0] needs a first path with a first character.
      if (d.devicePaths.empty() || d.devicePaths[0].empty() || d.devicePaths[0][0] != '/')
        fuzz::Broken(where + ": device without an absolute path");
      break;
    case Kind::Cups:
      // An empty queue name passes, since find_first_of finds nothing in it.
      if (d.queue.find_first_of(" \t#") != std::string::npos)
        fuzz::Broken(where + ": queue name with a blank or #");
      break;
    case Kind::Ipp:
      if (d.host.empty() || d.port < 1 || d.port > 65535 || d.uri.find("://") == std::string::npos)
        fuzz::Broken(where + ": IPP printer without host, port or URI");
      break;
    case Kind::Socket:
      if (d.host.empty() || d.port < 1 || d.port > 65535)
        fuzz::Broken(where + ": socket without host or port");
      break;
    case Kind::PdfFile:
      // "/tmp/" is refused and "/tmp/a.pdf" passes; back() needs the test for empty before it.
      if (d.path.empty() || d.path.back() == '/') fuzz::Broken(where + ": PDF without a file name");
      break;
  }
  for (const std::string& part : {d.text, d.queue, d.uri, d.host, d.path})
    if (!Printable(part)) fuzz::Broken(where + ": a control byte was taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  std::string reason;
  // A refusal must leave its cause in `reason`, which starts empty so that text found there comes
  // from this call.
  std::optional<printers::Destination> d = printers::ParseDestination(bytes, "/home/u", reason);
  if (d)
    CheckDestination(*d, "destination");
  else if (reason.empty())
    fuzz::Broken("refused without a reason");
  // The qualified Printable returns a text, and the local one of the same name judges it.
  if (!Printable(printers::Printable(bytes))) fuzz::Broken("Printable left a control byte");

  // The first line also stands for QUAMO_LPT1; the whole input is quamo.conf.
  std::map<std::string, std::string> env{{"HOME", "/home/u"},
                                         {"QUAMO_LPT2", bytes.substr(0, bytes.find('\n'))}};
  // Answers from the map alone, so a run does not depend on the variables of the machine it runs
  // on.
  printers::Environment lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  printers::PrinterSetup setup = printers::ReadPrinterSetup(lookup, bytes, "/c/quamo.conf");
  for (const printers::SettingError& e : setup.errors) {
    if (e.where.empty() || e.reason.empty()) fuzz::Broken("an error without place or reason");
    if (!Printable(e.reason)) fuzz::Broken("an error message with a control byte");
  }
  // With an error reported, nothing is asked of the two destinations; without one, both must be
  // complete.
  if (setup.errors.empty()) {
    CheckDestination(setup.lpt1.destination, "LPT1");
    CheckDestination(setup.lpt2.destination, "LPT2");
    if (setup.lpt1.port != "LPT1" || setup.lpt2.port != "LPT2") fuzz::Broken("ports mixed up");
  }
  return 0;
}
