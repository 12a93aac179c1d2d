#pragma once
// The --printers report: where both ports go and whether each answers.
#include <cstdio>
#include <vector>

#include "printers/PrinterDestinations.h"
#include "printers/PrinterServices.h"

namespace quamo::printers {

// Writes where both ports go, whether each answers, the format each would get, how a
// printer that gets the PDF offers each of `envelopes`, each port's shift and the CUPS
// destinations; true when each port someone set up answers (LPT1 when nobody set either
// up).
bool ReportPrinters(const PrinterSetup& setup, std::FILE* out,
                    const std::vector<JobMedia>& envelopes = {});

}  // namespace quamo::printers
