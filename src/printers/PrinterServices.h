#pragma once
// What the printers that are not a device file share: what the program above lends
// them (the PDF of the envelope, its page, a wait), and the small services every job
// and the printers report use.
#include <signal.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "printers/PrinterDestinations.h"

namespace quamo::printers {

// The page and copies the PCL job asks for.
struct JobMedia {
  std::string pwgMediaName;  // "iso_c5_162x229mm", ...
  int copies = 1;
  // The envelope's size, short edge (x) and long edge (y) in hundredths of a millimetre,
  // as IPP's media-size gives it; 0 when not known (then only the name is asked for).
  int xHmm = 0, yHmm = 0;
  std::string name;                    // "Commercial #10", for reports
  std::string description;             // "Commercial #10 envelope (4.125 x 9.5 in)"
  std::string mediaType = "envelope";  // the media-type asked for where supported
};

// What the printers keep for the end of the run, where the box shows only the port:
// why each port failed last, which the program that owns it says once the terminal is
// given back. A port that has printed since has nothing to say.
struct PrinterProblems {
  std::map<std::string, std::string> byPort;  // "LPT1" -> "redirects to ..."
  // "LPT1: redirects to ...", one line per port, LPT1 first.
  std::vector<std::string> Lines() const;
};

// What the program above the runtime lends the printers.
struct PrinterServices {
  // The PDF of the envelope the PCL job prints, with `pages` identical pages. Throws
  // std::runtime_error when it cannot be made.
  std::function<std::string(std::string_view pclJob, int pages)> renderPdf;
  std::function<JobMedia(std::string_view pclJob)> mediaOf;
  // Waits about `milliseconds` (0: only a look) with the clock running and keys read
  // as in any wait of the program. May throw to end the program.
  std::function<void(int milliseconds)> wait;
  // Milliseconds of a clock that never goes back; nothing: the machine's steady clock.
  // Every deadline of a job is counted on it, and only `wait` lets its time pass.
  std::function<long long()> now;
  // Where the reasons for the end of the run go; nothing: they are dropped.
  PrinterProblems* problems = nullptr;
};

// The time on the services' clock.
long long NowMs(const PrinterServices& services);

// How long a poll of the job's state waits before the next one.
inline constexpr int kFollowIntervalMs = 100;

// SIGPIPE stays blocked while a printer connection is used, so a printer that goes
// away is an error of the write and not the end of the program.
class NoSigpipe {
 public:
  NoSigpipe();
  ~NoSigpipe();
  NoSigpipe(const NoSigpipe&) = delete;
  NoSigpipe& operator=(const NoSigpipe&) = delete;

 private:
  sigset_t old_;
};

// The PDF of `job` with `pages` pages. One that cannot be made is a device fault of the
// port (the box names only the port), saying why.
std::string RenderPdf(const PortSetup& setup, const PrinterServices& services, std::string_view job,
                      int pages);

// Keeps why `port` failed, for the end of the program; an empty `problem` forgets it.
void NoteProblem(const PrinterServices& services, const std::string& port, std::string problem);

// Where a port with no device goes instead: the CUPS default destination.
PortSetup CupsDefaultOf(const PortSetup& setup);

}  // namespace quamo::printers
