#pragma once
// The time of day as the PC clock gives it: advancing once per timer tick.

namespace quamo::runtime {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

// Seconds of one PC timer tick (65536 / 1193180), about 55 ms.
inline constexpr double kTickSeconds = 65536.0 / 1193180.0;
inline constexpr double kSecondsPerDay = 86400.0;

class Clock {
 public:
  virtual ~Clock() = default;
  // The time of day, quantised to the timer tick.
  virtual TimeOfDay Now() = 0;
  // Waits about `seconds` (a short slice); the test clock moves on by that much instead.
  virtual void Sleep(double seconds) = 0;
};

// The clock of the machine: local time of day, quantised to the tick.
class SystemClock : public Clock {
 public:
  TimeOfDay Now() override;
  void Sleep(double seconds) override;
};

// Turns seconds since midnight into the time of day of the tick it falls in.
TimeOfDay TickTimeOfDay(double secondsSinceMidnight);

void AttachClock(Clock* clock);  // nullptr restores the system clock
Clock& TheClock();

// hours * 3600 + minutes * 60 + seconds + hundredths / 100, in single precision.
float secondsSinceMidnight();

// now - start in seconds, counting a wrap past midnight as a day later.
double SecondsBetween(float start, float now);

}  // namespace quamo::runtime
