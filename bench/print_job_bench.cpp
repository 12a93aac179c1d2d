// Times one print job written to a real file: the whole PCL job with the bar code,
// from opening the output to closing it. Prints the median of many runs in ms.
#include <cstdio>

#include "EnvelopeBench.h"
#include "print/PrintJob.h"

int main() {
  using namespace quamo;
  bench::EnvelopeBench b;
  std::printf("%.3f\n",
              bench::MedianMs(400, [&] { print::PrintEnvelope(runtime::Files(), b.settings()); }));
  return 0;
}
