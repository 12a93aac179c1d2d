#pragma once
// Work that may block for long (a host name lookup, a CUPS look-up) done on a thread of
// its own while the caller waits in short slices with the clock and the keys running,
// and gives up at its deadline whatever the work does.
#include <netdb.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quamo::printers {

// How the caller waits: one short slice of waiting (the program's wait, with the clock
// running and keys read), and a steady clock in milliseconds. Tests move their own.
struct Pace {
  std::function<void(int milliseconds)> wait;
  std::function<long long()> nowMs;
};

// The steady clock of the machine, waiting through `wait` (a plain sleep when empty).
Pace SystemPace(std::function<void(int)> wait);

// The steady clock, each slice a plain sleep followed by `keepWaiting` (the clock's and
// the keys' turn; false once the printer has taken too long), which then ends the wait
// by throwing GaveUp.
struct GaveUp {};
Pace PaceAsking(std::function<bool()> keepWaiting);

// How long one slice of a wait lasts at most.
inline constexpr int kWaitSliceMs = 100;
// The first slice; each next one twice as long, up to kWaitSliceMs.
inline constexpr int kFirstWaitSliceMs = 4;

// Runs `work` on a thread of its own; true when it ended within `timeoutMs`. A work that
// is still running then is left to end unseen, told so by `abandoned`: whatever it fills
// in must be held through what it captures by value (a shared pointer), never the
// caller's stack. A wait that throws (the end of the program) abandons the work too.
bool RunBounded(std::function<void(const std::atomic<bool>& abandoned)> work, int timeoutMs,
                const Pace& pace);

// The addresses of a host, or why there are none.
struct HostAddresses {
  std::shared_ptr<addrinfo> list;
  std::string problem;  // "the host name printer.example is not known", ...
};

// Looks a host name up as getaddrinfo does; returns its error (0 on success).
using Resolver = std::function<int(const std::string& host, const std::string& service,
                                   std::shared_ptr<addrinfo>& found)>;
Resolver SystemResolver();

// The stream addresses of `host`:`port`, looked up off the caller's thread within
// `timeoutMs`.
HostAddresses ResolveHost(const std::string& host, int port, int timeoutMs, const Pace& pace,
                          const Resolver& resolver = SystemResolver());

// Connects a stream socket to the first address of `list` that takes it, without
// blocking: the wait for each answer goes in slices of `pace` until `deadline` (on its
// clock). The address that took it, with the connected descriptor in `fd`; nothing when
// none did, with `timedOut` or the last `error` set.
const addrinfo* ConnectFirst(const addrinfo* list, long long deadline, const Pace& pace, int& fd,
                             bool& timedOut, int& error);

}  // namespace quamo::printers
