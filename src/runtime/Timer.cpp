#include "runtime/Timer.h"

#include <cmath>
#include <utility>

#include "runtime/Clock.h"

namespace quamo::runtime {

namespace {
// The events are due at origin + k * interval: a late event never moves the next one,
// so a once-a-second event comes in every second of the clock.
struct TimerState {
  bool on = false;
  bool running = false;
  double interval = 1.0;
  double origin = 0;  // seconds since midnight, a whole second
  long fired = 0;     // events since the origin
  std::function<void()> handler;
};
TimerState& timer() {
  static TimerState t;
  return t;
}

// Seconds since the origin; a clock that went back (a new day long past, or set by
// hand) starts the count again from now.
double Elapsed(TimerState& t) {
  float now = secondsSinceMidnight();
  double elapsed = SecondsBetween(static_cast<float>(t.origin), now);
  if (elapsed + t.interval < static_cast<double>(t.fired) * t.interval) {
    t.origin = std::floor(static_cast<double>(now));
    t.fired = 0;
    elapsed = SecondsBetween(static_cast<float>(t.origin), now);
  }
  return elapsed;
}
}  // namespace

void TimerOn(double intervalSeconds, std::function<void()> handler) {
  TimerState& t = timer();
  if (!t.on) {
    t.origin = std::floor(static_cast<double>(secondsSinceMidnight()));
    t.fired = 0;
  }
  t.on = true;
  t.interval = intervalSeconds > 0 ? intervalSeconds : 1.0;
  t.handler = std::move(handler);
}

void TimerOff() {
  timer().on = false;
  timer().handler = nullptr;
}

void ServiceTimer() {
  TimerState& t = timer();
  if (!t.on || t.running || !t.handler) return;
  double elapsed = Elapsed(t);
  if (elapsed < static_cast<double>(t.fired + 1) * t.interval) return;
  // Events missed while the program could not take them (stopped, busy) are one.
  t.fired = static_cast<long>(std::floor(elapsed / t.interval));
  if (static_cast<double>(t.fired) * t.interval >= 3600.0) {
    t.origin = std::fmod(t.origin + static_cast<double>(t.fired) * t.interval, kSecondsPerDay);
    t.fired = 0;
  }
  t.running = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{t.running};
  t.handler();
}

double SecondsUntilTimer() {
  TimerState& t = timer();
  if (!t.on) return -1;
  double left = static_cast<double>(t.fired + 1) * t.interval - Elapsed(t);
  return left < 0 ? 0 : left;
}

}  // namespace quamo::runtime
