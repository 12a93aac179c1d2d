/*
 * Supplies the time of day in whole timer ticks and measures spans between two readings. Callers
 * go through TheClock, which prefers an attached clock; that clock is not owned here and must
 * outlive its use.
 */
#include "runtime/Clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace quamo::runtime {

namespace {
Clock*& attached() {
  static Clock* clock = nullptr;
  return clock;
}
}  // namespace

TimeOfDay TickTimeOfDay(double s) {
  if (s < 0) s = 0;
  double ticks = std::floor(s / kTickSeconds);
  double at = ticks * kTickSeconds;
  long hundredthsOfDay = static_cast<long>(std::floor(at * 100.0));
  // Holds the result at 23:59:59.99, so hours never reach 24.
  if (hundredthsOfDay >= 8640000) hundredthsOfDay = 8639999;
  TimeOfDay t;
  t.hundredths = static_cast<int>(hundredthsOfDay % 100);
  long secs = hundredthsOfDay / 100;
  t.seconds = static_cast<int>(secs % 60);
  t.minutes = static_cast<int>((secs / 60) % 60);
  t.hours = static_cast<int>(secs / 3600);
  return t;
}

TimeOfDay SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t whole = ts.tv_sec;
  tm local{};
  localtime_r(&whole, &local);
  // A leap second, 60, counts as 59 to stay within its minute.
  double s = local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) +
             ts.tv_nsec / 1e9;
  return TickTimeOfDay(s);
}

void SystemClock::Sleep(double seconds) {
  if (seconds <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  nanosleep(&ts, nullptr);
}

void AttachClock(Clock* clock) { attached() = clock; }

Clock& TheClock() {
  static SystemClock system;
  return attached() ? *attached() : system;
}

float secondsSinceMidnight() {
  TimeOfDay t = TheClock().Now();
  return static_cast<float>(t.hours * 3600 + t.minutes * 60 + t.seconds) +
         static_cast<float>(t.hundredths) / 100.0f;
}

// From 86399.5 to 0.5 is -86399, plus a day: 1 second. Whole days beyond that are not counted.
double SecondsBetween(float start, float now) {
  double d = static_cast<double>(now) - static_cast<double>(start);
  if (d < 0) d += kSecondsPerDay;
  return d;
}

}  // namespace quamo::runtime
