#pragma once
// The calibration envelope: thin marks exactly 1 in from the left and the top edge of
// the envelope, as the envelope feed and the port's shift put them, and a few lines
// saying how to read them. The user measures where the marks are and sets the shift.
#include <string>
#include <vector>

#include "print/PrintSettings.h"
#include "runtime/Channels.h"

namespace quamo::print {

// How far the marks are from the envelope's edges, and their thickness, in inches.
inline constexpr double kCalibrationMarkInches = 1.0;
inline constexpr double kCalibrationMarkThickness = 0.01;

// The lines of text the calibration envelope of `settings` (its type, its output device
// and the shift in force) carries.
std::vector<std::string> CalibrationText(const PrintSettings& settings);

// Writes the PCL job of the calibration envelope of `settings.envelopeType` to `out`,
// every position moved by `settings.shift` as in the envelope job. Every piece is one
// restartable step.
void WriteCalibrationJob(const PrintSettings& settings, runtime::OutputChannel& out);

}  // namespace quamo::print
