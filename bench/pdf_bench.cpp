// Times one envelope PDF made from the program's own PCL job (bar code included), once
// the fonts are loaded: reading the job, setting the text, writing the PDF. Prints the
// median of many runs in ms; with a path as argument also writes the PDF there.
#include <cstdio>
#include <fstream>
#include <string>

#include "EnvelopeBench.h"
#include "print/PrintJob.h"
#include "print/pdf/EnvelopePdf.h"

int main(int argc, char** argv) {
  using namespace quamo;
  bench::EnvelopeBench b;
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
