#pragma once
// The address file: eight lines ended by CR LF, lines 1-4 the return address and
// lines 5-8 the mailing address.
#include <array>
#include <string>

namespace quamo::address {

// Line n of the file is element n - 1.
using AddressLines = std::array<std::string, 8>;

// Reads up to 8 lines; lines the file does not have are empty.
AddressLines LoadAddressFile(const std::string& fileName);
// Writes the 8 lines, each followed by CR LF. The old file stays whole until the
// new one is complete.
void SaveAddressFile(const std::string& fileName, const AddressLines& lines);
// Writes the default content: 4 empty lines, "Pellimore", 3 empty lines.
void CreateDefaultAddressFile(const std::string& fileName);

}  // namespace quamo::address
