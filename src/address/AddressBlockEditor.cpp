#include "address/AddressBlockEditor.h"

namespace quamo::address {

// Placeholder until the address editor lands: leaves everything as it is.
void EditAddressBlock(int16_t, int16_t, int16_t, int16_t, int16_t, const std::string&,
                      std::string&) {}

}  // namespace quamo::address
