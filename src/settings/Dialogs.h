#pragma once
#include <cstdint>
#include <string>

namespace quamo::settings {

// "UNIVERSE" or "CG TIMES"; unchanged on Esc.
void ChooseTypeface(std::string& typeface);
// Edits both point sizes as two-character texts.
void EditPointSizes(std::string& returnPointSize, std::string& mailingPointSize);
// One of the six envelope sizes; both fields change together, or neither on Esc.
void ChooseEnvelope(std::string& envelopeName, int16_t& envelopeType);
// "LPT1", "LPT2" or "QUAMO.PRT"; unchanged on Esc.
void ChooseOutputDevice(std::string& outputDevice);

}  // namespace quamo::settings
