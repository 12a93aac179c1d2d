#pragma once
#include <cstdint>
#include <string>

namespace quamo::address {

// Edits one text field in place: `maxLength` positions from row, leftColumn, wrapping
// every rightColumn - leftColumn columns. Returns when a key ends the edit; `text` is
// then the field without trailing blanks, `lastKey` the key that ended it, and
// `cursorPos` / `insertMode` carry over to the next call.
void EditLine(int16_t row, int16_t leftColumn, int16_t rightColumn, std::string& text,
              const std::string& allowedChars, int16_t maxLength, int16_t& lastKey,
              int16_t& cursorPos, bool& insertMode);

}  // namespace quamo::address
