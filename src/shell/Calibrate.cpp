/*
 * Turns the words after the switch into a port and an envelope type, then sends one calibration
 * job to that port with no screen involved. Words are checked before anything is opened, so a bad
 * word costs nothing but the usage line. The port is opened, written and closed inside one try
 * block, and an error thrown by any of these steps becomes text on `err` and a failing exit
 * status.
 */
#include "shell/Calibrate.h"

#include <chrono>
#include <memory>
#include <thread>

#include "print/Calibration.h"
#include "printers/OpenPort.h"
#include "printers/PrinterServices.h"
#include "runtime/Errors.h"
#include "shell/PrinterWiring.h"

namespace quamo::shell {

namespace {

constexpr const char* kUsage = "usage: quamo --calibrate [LPT1|LPT2] [--envelope N], N from 1 to 6";

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

}  // namespace

int RunCalibration(const std::vector<std::string>& args, const printers::PrinterSetup& setup,
                   std::FILE* out, std::FILE* err) {
  std::string port = "LPT1";
  int type = 1;
  bool portGiven = false, typeGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = Upper(args[i]);
    // A second port word, or a second --envelope, finds its flag set and drops to the usage
    // branch. Port names match in either case; the option word has to be in small letters.
    if ((word == "LPT1" || word == "LPT2") && !portGiven) {
      port = word;
      portGiven = true;
    } else if (args[i] == "--envelope" && !typeGiven && i + 1 < args.size() &&
               args[i + 1].size() == 1 && args[i + 1][0] >= '1' && args[i + 1][0] <= '6') {
      // The increment also consumes the number, so the loop does not meet it as a word:
      // "--envelope 3" gives '3' - '0' = 3.
      type = args[++i][0] - '0';
      typeGiven = true;
    } else {
      std::fprintf(err, "%s\n", kUsage);
      return runtime::exit_status::kUsage;
    }
  }

  print::PrintSettings settings;
  settings.envelopeType = static_cast<int16_t>(type);
  settings.outputDevice = port;
  settings.shift = ShiftOf(setup.Of(port));
  printers::PrinterProblems problems;
  printers::PrinterServices services = PdfServices(settings.envelopeType);
  services.wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // The services keep a pointer to this local, so it has to outlive the job, which the try block
  // destroys first.
  services.problems = &problems;

  // No error handler is installed: a failed step ends the envelope with its error.
  auto failed = [&](int code) {
    std::fprintf(err, "quamo: the calibration envelope did not print on %s: %s\n", port.c_str(),
                 runtime::StandardMessage(code).c_str());
    for (const std::string& line : problems.Lines())
      std::fprintf(err, "quamo: %s\n", printers::Printable(line).c_str());
    return runtime::exit_status::kFatal;
  };
  try {
    std::unique_ptr<runtime::OutputChannel> job = printers::OpenPort(setup.Of(port), services);
    print::WriteCalibrationJob(settings, *job);
    job->Close();
  } catch (const runtime::FatalError& e) {
    return failed(e.code);
  } catch (const runtime::ProgramError& e) {
    return failed(e.code());
  }
  std::fprintf(out, "quamo: the calibration envelope (type %d) went to %s (%s)\n", type,
               port.c_str(), printers::Printable(setup.Of(port).destination.text).c_str());
  return runtime::exit_status::kNormal;
}

}  // namespace quamo::shell
