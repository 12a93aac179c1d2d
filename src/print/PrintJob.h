#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "print/PrintSettings.h"
#include "runtime/Channels.h"

namespace quamo::print {

// Opens the output device of `settings` in `files`, writes the job to it and closes it.
void PrintEnvelope(runtime::FileSystem& files, const PrintSettings& settings);
// Writes one complete PCL 5 envelope job from `settings` to `out`, the address blocks
// read from their address file in `files`. Every piece is one restartable step.
void WriteEnvelopeJob(runtime::FileSystem& files, const PrintSettings& settings,
                      runtime::OutputChannel& out);

// Four lines of one address block, code-page-437 text.
using BlockLines = std::array<std::string, 4>;
// The same job with the address blocks given: the bytes are those of an address file
// whose lines 1-4 are `returnLines` and 5-8 `mailingLines` (the settings' address file
// is not read).
void WriteEnvelopeJob(const PrintSettings& settings, const BlockLines& returnLines,
                      const BlockLines& mailingLines, runtime::OutputChannel& out);

// Copies lines 1 to 4 of the address file (position at most 3.0 inches) or lines 5
// to 8 (position beyond 3.0) to `out`, each after a horizontal move to the position.
// `shiftRight` (decipoints) is added to each move.
void PrintAddressBlock(runtime::FileSystem& files, runtime::OutputChannel& out, float position,
                       const std::string& addressFileName, int shiftRight);

// The text of a cursor position of `decipoints` moved by `by` decipoints, as the job
// sends it: unmoved, exactly as without a shift; a position the shift would make
// negative is sent as 0 (PCL reads a signed number as a move from the cursor, and the
// page's edge is as far as a printer goes).
std::string ShiftedPosition(float decipoints, int by);
std::string ShiftedPosition(double decipoints, int by);

// The vertical motion index (1/48 inch) for a point size given as text. A size whose
// value is not above 0, or that gives no finite index, gets 8: six lines per inch.
float LineSpacing(const std::string& pointSize);

}  // namespace quamo::print
