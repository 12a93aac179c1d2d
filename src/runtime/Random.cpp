/*
 * Seeds a new Mersenne Twister with the hundredths of a second since midnight, so equal seeds give
 * equal numbers.
 */
#include "runtime/Random.h"

#include <cmath>
#include <cstdint>
#include <random>

#include "runtime/Clock.h"

namespace quamo::runtime {

double RandomFromTimeOfDay() {
  float seconds = secondsSinceMidnight();
  std::mt19937 generator(static_cast<uint32_t>(std::lround(seconds * 100.0f)));
  return static_cast<double>(generator()) / 4294967296.0;
}

}  // namespace quamo::runtime
