#include "address/LineEditor.h"

namespace quamo::address {

// Placeholder until the line editor lands: ends at once as if Esc had been pressed.
void EditLine(int16_t, int16_t, int16_t, std::string&, const std::string&, int16_t,
              int16_t& lastKey, int16_t&, bool&) {
  lastKey = 27;
}

}  // namespace quamo::address
