#pragma once
// The program's single error handler and the on-screen clock.
#include <string>
#include <vector>

#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "shell/Program.h"

namespace quamo::shell {

// Notes the device of a device error in state.lastDevice and counts the error; at the fifth since
// the count was reset shows the stop box and ends the program. A missing address file is created
// and the step retried; a printer problem is shown in a box and retried after the user's line; any
// other code writes two report lines and ends in the fatal report.
runtime::Recovery HandleError(Program& program, const runtime::ProgramError& error);
// HandleError on `program`, to install with runtime::InstallErrorHandler.
runtime::ErrorHandler HandlerFor(Program& program);

// Writes the time of day at row 1, column 73 and puts the cursor back.
void UpdateClock();

// The lines of the fatal report for an unhandled error (without the key prompt).
std::vector<std::string> FatalReportLines(const RunState& state, const runtime::FatalError& error);
// Shows the fatal report on the console and waits for one key.
void ShowFatalReport(const runtime::FatalError& error);

}  // namespace quamo::shell
