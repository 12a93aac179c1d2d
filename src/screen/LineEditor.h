#pragma once
// The line editor: the one text field widget of the toolkit.
#include <cstdint>
#include <string>

namespace quamo::screen {

// What `lastKey` holds when the edit ended because a typed character filled the last
// position of the field. It lies above every key code (1..255), so no caller can take
// such a character for Up (72, "H"), Down (80, "P"), F1 (59, ";") or F2..F10 (60..68,
// "<".."D"): it moves the caller on like any other ending that is not a key test.
inline constexpr int16_t kTypedPastEnd = 256;

// Edits one text field in place: `maxLength` positions from row, leftColumn, wrapping
// every rightColumn - leftColumn columns. Returns when a key ends the edit; `text` is
// then the field without trailing blanks, `lastKey` the key that ended it, and
// `cursorPos` / `insertMode` carry over to the next call.
void EditLine(int16_t row, int16_t leftColumn, int16_t rightColumn, std::string& text,
              const std::string& allowedChars, int16_t maxLength, int16_t& lastKey,
              int16_t& cursorPos, bool& insertMode);

}  // namespace quamo::screen
