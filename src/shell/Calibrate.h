#pragma once
// quamo --calibrate: one calibration envelope printed to a port without taking the
// screen, for measuring where that port's printer puts the text.
#include <cstdio>
#include <string>
#include <vector>

#include "printers/PrinterDestinations.h"

namespace quamo::shell {

// `args` are the words after --calibrate: [LPT1|LPT2] [--envelope N], by default LPT1
// and envelope type 1. Prints the calibration envelope of type N to the port of `setup`
// with that port's shift and follows the job until it is printed (to a pdf: port, the
// preview file). Returns the exit status: 0 once printed (said on `out`), 64 for words
// it does not take, 1 when the port could not print it (why, on `err`).
int RunCalibration(const std::vector<std::string>& args, const printers::PrinterSetup& setup,
                   std::FILE* out, std::FILE* err);

}  // namespace quamo::shell
