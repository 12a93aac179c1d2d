// quamo: prints one envelope on a PCL 5 laser printer, with the addresses kept in a
// small text file and edited in place on a picture of the envelope.
#include <signal.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/pdf/EnvelopePdf.h"
#include "printers/IppExchange.h"
#include "printers/OpenPort.h"
#include "printers/PrinterReport.h"
#include "printers/PrinterServices.h"
#include "printers/PrinterSetup.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "screen/Console.h"
#include "screen/Platform.h"
#include "shell/Calibrate.h"
#include "shell/ErrorRecovery.h"
#include "shell/MainLoop.h"
#include "shell/PrintCommand.h"
#include "shell/PrinterWiring.h"
#include "shell/Program.h"
#include "terminal/TerminalSession.h"
#include "terminal/TerminalSignals.h"

namespace {

using quamo::runtime::exit_status::kConfig;
using quamo::runtime::exit_status::kFatal;
using quamo::runtime::exit_status::kUsage;

void Usage(FILE* to) {
  std::fputs(
      "usage: quamo [--] [ADDRESS-FILE]\n"
      "       quamo --print|--check [OPTIONS] [LIST...]\n"
      "       quamo --help | --version | --printers\n"
      "       quamo --calibrate [LPT1|LPT2] [--envelope N]\n"
      "  Edits the return and mailing addresses kept in ADDRESS-FILE (default QUAMO.ADD,\n"
      "  default extension .ADD) and prints one envelope on a PCL 5 laser printer.\n"
      "  --print prints one envelope for each address of the LISTs (plain text, .ADD, CSV,\n"
      "  vCard; - for standard input), without the screen; --check only reports them.\n"
      "  OPTIONS: --to LPT1|LPT2|QUAMO.PRT|DESTINATION  --envelope 1..6|NAME\n"
      "    --typeface univers|times  --sizes RETURN,MAILING  --copies N  --barcode on|off\n"
      "    --address FILE  --no-return  --adr home|work  --no-wait  --wait SECONDS\n"
      "  --printers shows where LPT1 and LPT2 go (QUAMO_LPT1, QUAMO_LPT2, quamo.conf).\n"
      "  --calibrate prints marks 1 in from the edges of envelope type N (default 1) on\n"
      "  the port (default LPT1), to measure and set its shift (LPT1.shift = RIGHT DOWN).\n",
      to);
}

// --print has no terminal to give back; a signal that ends it removes the output files
// not yet moved into place, then ends the process by that signal.
void EndPrintBySignal(int sig) {
  quamo::runtime::RemoveUnfinishedFiles();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void HandleEndingSignals() {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction old {};
    // A signal the caller ignores (nohup, a background job of a script) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = EndPrintBySignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quamo;
  std::setlocale(LC_ALL, "");
  // The user's locale is for the terminal's characters only; numbers on the screen
  // and in the print job always have a point.
  std::setlocale(LC_NUMERIC, "C");
  // No library ever asks on the terminal for a password (libcups would, for a printer
  // that answers 401, over the screen and then send it in the clear).
  printers::RefusePasswords();
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return runtime::exit_status::kNormal;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quamo %s\n", QUAMO_VERSION);
    return 0;
  }
  // "--" ends the options: the argument after it is the file's name whatever it starts
  // with. "-" alone is a name too (-.ADD). Any other argument that starts with "-" and
  // is no option is a usage error, before anything is read or created.
  std::vector<std::string> args(argv + 1, argv + argc);
  bool printCommand = false;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--print" || arg == "--check") printCommand = true;
  }
  const bool endOfOptions = argc > 1 && std::strcmp(argv[1], "--") == 0;
  const int first = endOfOptions ? 2 : 1;
  bool reportPrinters = !endOfOptions && argc > 1 && std::strcmp(argv[1], "--printers") == 0;
  // --calibrate takes words of its own, which it checks itself.
  const bool calibrate = !endOfOptions && argc > 1 && std::strcmp(argv[1], "--calibrate") == 0;
  if (!printCommand && !calibrate && argc - first > 1) {
    Usage(stderr);
    return kUsage;
  }
  if (!printCommand && !calibrate && !endOfOptions && !reportPrinters && argc > 1 &&
      argv[1][0] == '-' && argv[1][1] != '\0') {
    std::fprintf(stderr, "quamo: unknown option %s\n", argv[1]);
    Usage(stderr);
    return kUsage;
  }
  std::string tail = argc > first ? argv[first] : "";

  // Where the printer ports go is settled before the screen is taken, so a setting
  // that cannot be understood is reported on a terminal that is still the user's.
  printers::PrinterSetup printers = printers::LoadPrinterSetup();
  for (const printers::SettingError& w : printers.warnings)
    std::fprintf(stderr, "quamo: warning: %s: %s\n", printers::Printable(w.where).c_str(),
                 printers::Printable(w.reason).c_str());
  if (!printers.errors.empty()) {
    for (const printers::SettingError& e : printers.errors)
      std::fprintf(stderr, "quamo: %s: %s\n", printers::Printable(e.where).c_str(),
                   printers::Printable(e.reason).c_str());
    return kConfig;
  }
  if (reportPrinters)
    return printers::ReportPrinters(printers, stdout, shell::EveryEnvelopeMedia()) ? 0 : 1;
  if (calibrate)
    return shell::RunCalibration(std::vector<std::string>(argv + 2, argv + argc), printers, stdout,
                                 stderr);

  // The start values quamo.conf gives, for --print and for the screen.
  shell::PrintCommand start;
  std::vector<printers::SettingError> startErrors = shell::ApplyStartValues(printers, start);
  if (!startErrors.empty()) {
    for (const printers::SettingError& e : startErrors)
      std::fprintf(stderr, "quamo: %s: %s\n", printers::Printable(e.where).c_str(),
                   printers::Printable(e.reason).c_str());
    return kConfig;
  }
  if (printCommand) {
    std::string reason;
    std::optional<shell::PrintCommand> command = shell::ParsePrintCommand(args, start, reason);
    if (!command) {
      std::fprintf(stderr, "quamo: %s (see quamo --help)\n", printers::Printable(reason).c_str());
      return kUsage;
    }
    HandleEndingSignals();
    shell::PrintRunIo io;
    io.progress = isatty(STDERR_FILENO) == 1;
    io.wait = [](int milliseconds) {
      timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
      nanosleep(&pause, nullptr);
    };
    io.now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
    const int printed = shell::RunPrintCommand(*command, printers, io);
    // The letters the envelopes' PDF took from another font, as the screen's print names
    // them; a run that failed has its one line only.
    if (printed == 0)
      for (const std::string& fallback : print::pdf::FontFallbacks())
        std::fprintf(stderr, "quamo: envelope PDF: %s\n", printers::Printable(fallback).c_str());
    return printed;
  }

  std::unique_ptr<terminal::TerminalSession> session;
  try {
    session = std::make_unique<terminal::TerminalSession>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", printers::Printable(e.what()).c_str());  // TERM is in it
    return kFatal;
  }
  screen::Console console;
  screen::Keyboard& keys = session->keyboard();
  printers::PrinterProblems printerProblems;
  shell::Program program;
  program.start = start.settings;
  // The screen offers the ports and the print file; a destination named as the output
  // is for --print.
  for (const char* port : {"LPT1", "LPT2", "QUAMO.PRT"})
    if (strcasecmp(start.to.c_str(), port) == 0) program.start.outputDevice = port;
  program.barcodeAtStart = start.barcode;
  program.lpt1Shift = shell::ShiftOf(printers.lpt1);
  program.lpt2Shift = shell::ShiftOf(printers.lpt2);
  // A port is opened for one job: the services are those of the envelope it prints.
  runtime::DosFileSystem files(".", [&](const std::string& port) {
    return printers::OpenPort(
        printers.Of(port), shell::ProgramPrinterServices(
                               keys, printerProblems, program.settings.envelopeType,
                               shell::AddressFileLines(files, program.settings.addressFileName)));
  });
  screen::AttachPlatform(
      {.console = &console, .keyboard = &keys, .display = &session->display(), .files = &files});

  int status = runtime::exit_status::kNormal;
  std::vector<std::string> report;
  auto fatal = [&](const runtime::FatalError& error) {
    report = shell::FatalReportLines(program.state, error);
    status = kFatal;
    try {
      shell::ShowFatalReport(error);
    } catch (const runtime::ProgramEnd& end) {
      if (end.status != 0) status = end.status;
    } catch (...) {
    }
  };
  try {
    shell::RunQuamo(program, tail);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  } catch (const runtime::FatalError& error) {
    fatal(error);
  } catch (const runtime::ProgramError& error) {
    fatal(runtime::FatalError{error.code(), "QUAMO", "main", error.device(), error.path(),
                              error.detail()});
  } catch (const std::exception& e) {
    report = {std::string("quamo: internal error: ") + e.what()};
    status = kFatal;
  }
  screen::AttachPlatform({});
  session->Restore();
  // Names and reasons come from outside (file names, printers): never a control there.
  for (const std::string& line : report)
    std::fprintf(stderr, "%s\n", printers::Printable(line).c_str());
  // Why each port failed last, where the printer box showed only the port.
  for (const std::string& line : printerProblems.Lines())
    std::fprintf(stderr, "quamo: %s\n", printers::Printable(line).c_str());
  for (const std::string& fallback : print::pdf::FontFallbacks())
    std::fprintf(stderr, "quamo: envelope PDF: %s\n", printers::Printable(fallback).c_str());
  if (terminal::signals::EndRequest() != 0) {
    // Ended by a signal: die by it, so that the shell sees the signal and not a status.
    std::fflush(nullptr);
    terminal::signals::EndByRequest();
  }
  return status;
}
