// Times one envelope PDF made from the program's own PCL job (bar code included), once
// the fonts are loaded: reading the job, setting the text, writing the PDF. Prints the
// median of many runs in ms; with a path as argument also writes the PDF there.
// With --long-line: the PDF of a job whose line 6 is 10 MB long, once, as "ms MiB" (the
// time and the process's peak resident memory).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "EnvelopeBench.h"
#include "print/PrintJob.h"
#include "print/pdf/EnvelopePdf.h"

int main(int argc, char** argv) {
  using namespace quamo;
  bench::EnvelopeBench b;
  if (argc > 1 && std::strcmp(argv[1], "--long-line") == 0) {
    b.dir.Write("QUAMO.ADD", "Jo\r\n\r\n\r\n\r\nPat\r\n" + std::string(10 << 20, 'W') +
                                 "\r\n\r\nANYTOWN ST 12345-6789\r\n");
    print::PrintEnvelope(runtime::Files(), b.settings());
    const std::string job = b.dir.Read("QUAMO.PRT");
    const auto start = std::chrono::steady_clock::now();
    const std::string pdf =
        print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(b.settings().envelopeType));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The peak of this program's own memory (VmHWM): getrusage's maximum also counts the
    // forked copy of the process that started it, before the exec.
    double peakKib = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKib = std::stod(line.substr(6));
    std::printf("%.1f %.1f\n", ms, peakKib / 1024.0);
    return pdf.empty() ? 1 : 0;
  }
  print::PrintEnvelope(runtime::Files(), b.settings());
  const std::string job = b.dir.Read("QUAMO.PRT");

  std::string pdf = print::pdf::EnvelopePdf(
      job, 1, print::EnvelopeOf(b.settings().envelopeType));  // loads the fonts
  if (argc > 1) std::ofstream(argv[1], std::ios::binary) << pdf;
  std::printf("%.3f\n", bench::MedianMs(200, [&] {
                pdf = print::pdf::EnvelopePdf(job, 1, print::EnvelopeOf(b.settings().envelopeType));
              }));
  return 0;
}
