#pragma once
// The address editor: the eight lines of the address file edited in place on the
// envelope picture.
#include <cstdint>

#include "shell/Program.h"

namespace quamo::shell {

// Edits the lines of the address file, starting on `startLine` (1 or 5), the return
// block from returnRow, returnColumn and the mailing block from mailingRow,
// mailingColumn; then saves them, finds the bar-code string and shows it, and pauses
// half a second. Esc on line 1 ends the program without saving.
void EditAddressBlock(Program& program, int16_t startLine, int16_t returnRow, int16_t returnColumn,
                      int16_t mailingRow, int16_t mailingColumn);

// The bar-code string as the editor shows it when it is done: "===" around it at
// row 15, column 32, in the current colours, with a line end.
void ShowBarcodeResult(const std::string& barcode);

}  // namespace quamo::shell
