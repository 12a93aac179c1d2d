#pragma once
// The once-a-second timer event. It runs only where the program waits or between
// two steps, never in the middle of a write.
#include <functional>

namespace quamo::runtime {

// Switches the event on with its handler; when it is already on, only the handler
// and interval are replaced and the count towards the next event goes on.
void TimerOn(double intervalSeconds, std::function<void()> handler);
void TimerOff();

// Runs the handler when it is due. A handler that is already running is not entered again.
void ServiceTimer();

// Seconds until the event is due (0 when due now), or a negative value when it is off.
double SecondsUntilTimer();

}  // namespace quamo::runtime
