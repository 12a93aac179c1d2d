#pragma once
// The POSTNET bar code as PCL 5 raster graphics: every bar a small raster image of
// its own, 5 dot rows at 300 dots per inch, compression method 2.
#include <string>

#include "runtime/Channels.h"

namespace quamo::print::barcode {

// Writes the whole bar code of `barcode` (every character, check digit included,
// a non-digit drawn as 0) between two tall frame bars, and leaves the print
// direction at 0 degrees.
void DrawPostnetBarcode(runtime::OutputChannel& out, const std::string& barcode);

// One tall bar (41 dots long) and one short bar (17 dots), each followed by the
// 9 blank rows to the next bar.
void DrawFullBar(runtime::OutputChannel& out);
void DrawHalfBar(runtime::OutputChannel& out);

}  // namespace quamo::print::barcode
