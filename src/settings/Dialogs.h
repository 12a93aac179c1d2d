#pragma once
#include <cstdint>
#include <string>

namespace quamo::settings {

// "UNIVERSE" or "CG TIMES"; unchanged on Esc.
void ChooseTypeface(std::string& typeface);
// Edits both point sizes as two-character texts.
void EditPointSizes(std::string& returnPointSize, std::string& mailingPointSize);
// One of the envelope types of the catalogue (print/Envelopes.h); unchanged on Esc.
void ChooseEnvelope(int16_t& envelopeType);
// "LPT1", "LPT2" or "QUAMO.PRT"; unchanged on Esc.
void ChooseOutputDevice(std::string& outputDevice);

}  // namespace quamo::settings
