/*
 * Runs blocking work on a detached thread while the caller polls for its end in short slices, and
 * builds the name lookup on that. ResolveHost hands a resolver to RunBounded and reads the result
 * only if the work ended in time; its address list then goes to ConnectFirst, which needs no
 * thread because its sockets don't block. Both waits run through a Pace, whose wait may throw to
 * stop them early.
 */
#include "printers/BoundedWork.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quamo::printers {

namespace {

// Owned jointly by the caller and the worker, so whichever finishes last frees it. The mutex
// guards done; abandoned is atomic because the work reads it without the lock.
struct Shared {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::atomic<bool> abandoned{false};
};

}  // namespace

Pace SystemPace(std::function<void(int)> wait) {
  Pace pace;
  pace.wait = wait ? std::move(wait) : [](int ms) {
    // Nanoseconds must stay below one second, so 1250 ms becomes 1 s and 250,000,000 ns.
    timespec slice{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&slice, nullptr);
  };
  pace.nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return pace;
}

Pace PaceAsking(std::function<bool()> keepWaiting) {
  return SystemPace([keepWaiting = std::move(keepWaiting)](int ms) {
    timespec slice{ms / 1000, (ms % 1000) * 1'000'000L};
    nanosleep(&slice, nullptr);
    if (keepWaiting && !keepWaiting()) throw GaveUp{};
  });
}

bool RunBounded(std::function<void(const std::atomic<bool>& abandoned)> work, int timeoutMs,
                const Pace& pace) {
  auto shared = std::make_shared<Shared>();
  // An exception leaving work on this thread would terminate the program, so work has to handle
  // its own.
  std::thread([shared, work = std::move(work)] {
    work(shared->abandoned);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = true;
    shared->ended.notify_all();
  }).detach();
  const long long start = pace.nowMs();
  try {
    // The slices grow from a few milliseconds to the longest, so an answer that takes
    // a moment is taken a moment later, not a whole slice later.
    int slice = kFirstWaitSliceMs;
    for (bool first = true;; first = false) {
      {
        std::unique_lock<std::mutex> lock(shared->mutex);
        // A moment for work that ends at once, so a quick answer costs no slice.
        if (shared->ended.wait_for(lock, std::chrono::milliseconds(first ? 2 : 0),
                                   [&] { return shared->done; }))
          return true;
      }
      // With a timeout of 50 ms the waits are about 2, 4, 8 and 16 ms, then the 20 ms left instead
      // of 32. The check above runs once more after that last wait, so work ending during it still
      // counts.
      long long left = timeoutMs - (pace.nowMs() - start);
      if (left <= 0) break;
      pace.wait(static_cast<int>(std::min<long long>(left, slice)));
      slice = std::min(slice * 2, kWaitSliceMs);
    }
  } catch (...) {
    shared->abandoned = true;
    throw;
  }
  shared->abandoned = true;
  return false;
}

Resolver SystemResolver() {
  return [](const std::string& host, const std::string& service, std::shared_ptr<addrinfo>& found) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (error == 0) found = std::shared_ptr<addrinfo>(list, freeaddrinfo);
    return error;
  };
}

HostAddresses ResolveHost(const std::string& host, int port, int timeoutMs, const Pace& pace,
                          const Resolver& resolver) {
  struct Result {
    int error = EAI_AGAIN;
    std::shared_ptr<addrinfo> list;
  };
  auto result = std::make_shared<Result>();
  bool ended = RunBounded(
      [result, resolver, host, service = std::to_string(port)](const std::atomic<bool>&) {
        std::shared_ptr<addrinfo> list;
        int error = resolver(host, service, list);
        // Written before RunBounded's worker takes the mutex to set done, so the caller sees both
        // fields complete once it gets true.
        result->list = std::move(list);
        result->error = error;
      },
      timeoutMs, pace);
  HostAddresses out;
  if (!ended) {
    // Rounds up to whole seconds: 2500 ms reads as 3 s.
    out.problem = "the name lookup for " + host + " took longer than " +
                  std::to_string((timeoutMs + 999) / 1000) + " s";
  } else if (result->error != 0 || !result->list) {
    out.problem = result->error == EAI_NONAME || result->error == EAI_NODATA
                      ? "the host name " + host + " is not known"
                      : "the name lookup for " + host + " failed: " + gai_strerror(result->error);
  } else {
    out.list = result->list;
  }
  return out;
}

const addrinfo* ConnectFirst(const addrinfo* list, long long deadline, const Pace& pace, int& fd,
                             bool& timedOut, int& error) {
  fd = -1;
  timedOut = false;
  error = 0;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    int r = ::connect(s, a->ai_addr, a->ai_addrlen);
    error = r == 0 ? 0 : errno;
    while (r != 0 && error == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int n = ::poll(&p, 1, kWaitSliceMs);
      if (n > 0) {
        socklen_t length = sizeof error;
        // Writable means only that the connect has ended; SO_ERROR tells whether it succeeded.
        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
        r = error == 0 ? 0 : -1;
        break;
      }
      if (n < 0 && errno != EINTR) {
        error = errno;
        break;
      }
      try {
        // The poll already used up the slice, so this only gives the caller its turn. If it
        // throws, the socket must be closed first.
        pace.wait(0);
      } catch (...) {
        ::close(s);
        throw;
      }
      if (pace.nowMs() >= deadline) {
        timedOut = true;
        break;
      }
    }
    if (r == 0) {
      // The caller now owns the descriptor, which is still non-blocking.
      fd = s;
      return a;
    }
    ::close(s);
    // The deadline covers the whole list, so a timeout tries no further address, while a refusal
    // moves on to the next.
    if (timedOut) break;
  }
  return nullptr;
}

}  // namespace quamo::printers
