#include "address/AddressFile.h"

#include <memory>

#include "runtime/Channels.h"
#include "runtime/Step.h"

namespace quamo::address {

using runtime::Files;
using runtime::InputChannel;
using runtime::OutputChannel;
using runtime::Step;

namespace {
constexpr const char* kModule = "ADDRESS";

void WriteLines(const std::string& fileName, const AddressLines& lines, const char* place) {
  std::unique_ptr<OutputChannel> out = Step(kModule, place, [&] {
    return Files().OpenOutput(fileName, runtime::OutputMode::SafeReplace);
  });
  for (const std::string& line : lines) Step(kModule, place, [&] { out->Write(line + "\r\n"); });
  Step(kModule, place, [&] { out->Close(); });
}
}  // namespace

AddressLines LoadAddressFile(const std::string& fileName) {
  AddressLines lines;
  std::unique_ptr<InputChannel> in =
      Step(kModule, "LoadAddressFile", [&] { return Files().OpenInput(fileName); });
  for (std::string& line : lines) {
    if (Step(kModule, "LoadAddressFile", [&] { return in->AtEnd(); })) break;
    line = Step(kModule, "LoadAddressFile", [&] { return in->ReadLine(); });
  }
  Step(kModule, "LoadAddressFile", [&] { in->Close(); });
  return lines;
}

void SaveAddressFile(const std::string& fileName, const AddressLines& lines) {
  WriteLines(fileName, lines, "SaveAddressFile");
}

void CreateDefaultAddressFile(const std::string& fileName) {
  AddressLines lines;
  lines[4] = "Pellimore";
  WriteLines(fileName, lines, "CreateDefaultAddressFile");
}

}  // namespace quamo::address
