#include "settings/Dialogs.h"

namespace quamo::settings {

// Placeholders until the settings dialogs land.
void ChooseTypeface(std::string&) {}
void EditPointSizes(std::string&, std::string&) {}
void ChooseEnvelope(std::string&, int16_t&) {}
void ChooseOutputDevice(std::string&) {}

}  // namespace quamo::settings
