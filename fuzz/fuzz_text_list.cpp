// Any bytes as a plain text list and as an address file: read to the end or to an
// error, both choices of address, every record as the list readers promise it.
#include <cstddef>
#include <cstdint>

#include "ListProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quamo::fuzz::CheckList(quamo::lists::ListFormat::Text, data, size);
  quamo::fuzz::CheckList(quamo::lists::ListFormat::AddressFile, data, size);
  return 0;
}
