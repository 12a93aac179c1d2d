// Times the one load of the country names (Debian's iso-codes package: the names and
// their translations in every language) that the first mailing address ending in a
// line that could be a country's name costs. Prints the time of that first look-up in
// ms; the process loads them once, so each run measures one load.
#include <chrono>
#include <cstdio>

#include "print/barcode/Countries.h"

int main() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const bool abroad = quamo::print::barcode::CountryOfLine("DEUTSCHLAND") ==
                      quamo::print::barcode::MailCountry::Abroad;
  const std::chrono::duration<double, std::milli> took = Clock::now() - start;
  std::printf("%.3f\n", took.count());
  return abroad ? 0 : 1;
}
