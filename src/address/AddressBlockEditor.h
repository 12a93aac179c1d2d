#pragma once
#include <cstdint>
#include <string>

namespace quamo::address {

// Edits the eight lines of the address file in place on the envelope picture,
// starting on `startLine` (1 or 5); saves them, recomputes `barcode` and pauses
// half a second. Esc on line 1 ends the program without saving.
void EditAddressBlock(int16_t startLine, int16_t returnRow, int16_t returnColumn,
                      int16_t mailingRow, int16_t mailingColumn, const std::string& fileName,
                      std::string& barcode);

}  // namespace quamo::address
