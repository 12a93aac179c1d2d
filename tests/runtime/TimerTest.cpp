// The once-a-second event on the PC tick clock: due at whole seconds from where it was
// switched on, so the time shown with it goes up by one every second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/Clock.h"
#include "runtime/Timer.h"
#include "support/TestSession.h"

namespace quamo::runtime {
namespace {

struct AttachedClock {
  test::ManualClock clock;
  explicit AttachedClock(double start) : clock(start) { AttachClock(&clock); }
  ~AttachedClock() {
    TimerOff();
    AttachClock(nullptr);
  }
};

int SecondOfDay(const TimeOfDay& t) {
  return t.hours * 3600 + t.minutes * 60 + t.seconds;
}

// How the program waits: for the time the timer says, in whole milliseconds as the
// key read does, or in the short slices of a pause.
enum class Wait { UntilDue, Slices };

std::vector<int> SecondsShown(double start, double seconds, Wait wait) {
  AttachedClock attached(start);
  std::vector<int> shown;
  TimerOn(1.0, [&] { shown.push_back(SecondOfDay(TheClock().Now())); });
  for (double waited = 0; waited < seconds;) {
    ServiceTimer();
    double step = 0.002;
    if (wait == Wait::UntilDue)
      step = std::max(1.0, std::ceil(SecondsUntilTimer() * 1000.0)) / 1000.0;
    attached.clock.Advance(step);
    waited += step;
  }
  return shown;
}

TEST(Timer, EverySecondIsShownOnce) {
  for (double start : {36000.0, 36000.5, 36000.97, 86395.3}) {
    for (Wait wait : {Wait::UntilDue, Wait::Slices}) {
      SCOPED_TRACE(::testing::Message()
                   << "start " << start << (wait == Wait::Slices ? " slices" : " until due"));
      std::vector<int> shown = SecondsShown(start, 40, wait);
      ASSERT_GE(shown.size(), 39u);
      int first = SecondOfDay(TickTimeOfDay(start)) + 1;  // the tick clock's second
      for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], (first + static_cast<int>(i)) % 86400) << "event " << i;
    }
  }
}

TEST(Timer, AStopCatchesUpWithOneEvent) {
  AttachedClock attached(50000.25);
  std::vector<int> shown;
  TimerOn(1.0, [&] { shown.push_back(SecondOfDay(TheClock().Now())); });
  attached.clock.Advance(1.0);
  ServiceTimer();
  attached.clock.Advance(7.5);  // the program was stopped, to 50008.75
  ServiceTimer();
  ServiceTimer();
  EXPECT_EQ(shown, (std::vector<int>{50001, 50008}));
  // The next one is due at the next whole second, not a second after the late one.
  EXPECT_NEAR(SecondsUntilTimer(), 0.25, kTickSeconds);
}

}  // namespace
}  // namespace quamo::runtime
