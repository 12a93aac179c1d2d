#include "runtime/Timer.h"

#include <utility>

#include "runtime/Clock.h"

namespace quamo::runtime {

namespace {
struct TimerState {
  bool on = false;
  bool running = false;
  double interval = 1.0;
  float last = 0;
  std::function<void()> handler;
};
TimerState& timer() {
  static TimerState t;
  return t;
}
}  // namespace

void TimerOn(double intervalSeconds, std::function<void()> handler) {
  TimerState& t = timer();
  if (!t.on) t.last = secondsSinceMidnight();
  t.on = true;
  t.interval = intervalSeconds;
  t.handler = std::move(handler);
}

void TimerOff() {
  timer().on = false;
  timer().handler = nullptr;
}

void ServiceTimer() {
  TimerState& t = timer();
  if (!t.on || t.running || !t.handler) return;
  float now = secondsSinceMidnight();
  if (SecondsBetween(t.last, now) < t.interval) return;
  t.last = now;
  t.running = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{t.running};
  t.handler();
}

double SecondsUntilTimer() {
  const TimerState& t = timer();
  if (!t.on) return -1;
  double left = t.interval - SecondsBetween(t.last, secondsSinceMidnight());
  return left < 0 ? 0 : left;
}

}  // namespace quamo::runtime
