/*
 * Puts common behaviour around what PrinterServices lends: a clock with a fallback, rendering
 * whose failures become port errors, and a note of each port's last failure. It also holds the
 * SIGPIPE guard and the switch of a port to the CUPS default.
 */
#include "printers/PrinterServices.h"

#include <cerrno>
#include <chrono>
#include <exception>

#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

long long NowMs(const PrinterServices& services) {
  if (services.now) return services.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The mask belongs to the calling thread, so a guard must be destroyed on the thread that made it.
NoSigpipe::NoSigpipe() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old_);
}

NoSigpipe::~NoSigpipe() {
  sigset_t pipe, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE raised under the guard would strike as soon as the old mask returns, so it is taken
  // off first. If the signal was blocked before, it is left for whoever blocked it.
  if (sigismember(&old_, SIGPIPE) == 0 && sigismember(&pending, SIGPIPE) == 1) {
    timespec zero{};
    // The zero timeout means this never waits; only an interruption repeats it.
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

std::vector<std::string> PrinterProblems::Lines() const {
  std::vector<std::string> lines;
  // The map sorts by port name, which puts LPT1 before LPT2.
  for (const auto& [port, problem] : byPort) lines.push_back(port + ": " + problem);
  return lines;
}

void NoteProblem(const PrinterServices& services, const std::string& port, std::string problem) {
  if (!services.problems) return;
  if (problem.empty())
    services.problems->byPort.erase(port);
  else
    services.problems->byPort[port] = std::move(problem);
}

std::string RenderPdf(const PortSetup& setup, const PrinterServices& services, std::string_view job,
                      int pages) {
  try {
    return services.renderPdf(job, pages);
  } catch (const std::exception& e) {
    // An unset renderPdf ends here too, since calling an empty std::function throws a
    // std::exception.
    throw ProgramError(code::kDeviceFault, DeviceNameOf(setup.port),
                       std::string("no PDF could be made: ") + e.what());
  }
}

PortSetup CupsDefaultOf(const PortSetup& setup) {
  // Port name, format and timeout carry over from the copy; the cleared queue is what ProbeIpp
  // reads as the default destination.
  PortSetup cups = setup;
  cups.destination.kind = DestinationKind::Cups;
  cups.destination.queue.clear();
  return cups;
}

}  // namespace quamo::printers
