#pragma once
// quamo --print and quamo --check: one envelope for each mailing address of address
// lists, printed without the screen, with what happened said by the exit status and
// one line on standard error.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/ListReader.h"
#include "print/PrintSettings.h"
#include "printers/PrinterDestinations.h"
#include "runtime/Ports.h"

namespace quamo::shell {

struct PrintCommand {
  bool check = false;             // --check: report, print nothing
  print::PrintSettings settings;  // the screen's start values, then quamo.conf, then options
  bool barcode = true;
  std::string to = "LPT1";  // LPT1, LPT2, QUAMO.PRT or a destination of quamo.conf's form
  bool noReturn = false;
  lists::ReadOptions read;
  bool noWait = false;
  int waitSeconds = 600;           // while a person could put the printer right
  std::vector<std::string> lists;  // "-" is standard input; none: the address file's envelope
};

// Sets one setting from its text, as the option --KEY or the quamo.conf key KEY gives it
// (typeface, sizes, envelope, copies, output, barcode). Returns why it cannot, or "".
std::string ApplySetting(PrintCommand& command, std::string_view key, const std::string& value);

// The start values quamo.conf gives, applied to `command`; one error each for those
// that cannot be understood.
std::vector<printers::SettingError> ApplyStartValues(const printers::PrinterSetup& setup,
                                                     PrintCommand& command);

// The command of `args` (everything after the program's name, --print or --check
// among them) over `start`; nothing, with the reason, for a wrong command line.
std::optional<PrintCommand> ParsePrintCommand(const std::vector<std::string>& args,
                                              PrintCommand start, std::string& reason);

// What a run uses from its surroundings.
struct PrintRunIo {
  FILE* out = stdout;
  FILE* err = stderr;
  bool progress = false;        // standard error is a terminal: show the count as it goes
  std::string directory = ".";  // where QUAMO.PRT and the address file are
  // Waits about `milliseconds` before the printer is asked again.
  std::function<void(int milliseconds)> wait;
  // Seconds on a steady clock, for the rate and the time a printer problem has lasted.
  std::function<double()> now;
  // Opens LPT1 and LPT2; without one, as the printer setup says.
  runtime::PortOpener openPort;
};

// Runs the command; returns the exit status.
int RunPrintCommand(const PrintCommand& command, const printers::PrinterSetup& setup,
                    const PrintRunIo& io);

}  // namespace quamo::shell
