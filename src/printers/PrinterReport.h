#pragma once
// The --printers report: where both ports go and whether each answers.
#include <cstdio>

#include "printers/PrinterDestinations.h"

namespace quamo::printers {

// Writes where both ports go, whether each answers, the format each would get and the
// CUPS destinations; true when each port someone set up answers (LPT1 when nobody
// set either up).
bool ReportPrinters(const PrinterSetup& setup, std::FILE* out);

}  // namespace quamo::printers
