/*
 * Finds CUPS destinations and opens printer connections so that a stalled server or host holds the
 * caller only for a bounded time. The two look-ups pass a lambda to RunBounded and share a
 * heap-allocated result with it; inside, LookUpClock ends the waits of libcups, and
 * ConnectCupsServer tries one plain request before libcups' own look-up starts. ConnectPrinter
 * instead works in stages on the caller's Pace: resolve the name, find an address that accepts,
 * then let libcups connect to that address with the caller's callback installed. Failures come
 * back as text in `problem`, not as exceptions thrown here.
 */
#include "printers/CupsLookups.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "printers/IppExchange.h"

namespace quamo::printers {

namespace {

// How long one wait inside libcups lasts on a look-up's own thread.
constexpr double kLookUpSliceSeconds = 0.1;

// Gives up a look-up's waits once it is abandoned or past its deadline.
struct LookUpClock {
  // Points at the flag RunBounded hands to the lambda, so the clock must stay inside that lambda.
  const std::atomic<bool>* abandoned;
  // Counted on the scale of pace.nowMs(). The look-ups fill it in after construction, because they
  // need the clock's own pace to compute it.
  long long deadline;
  Pace pace;
  bool timedOut = false;
  // libcups calls this when a wait has lasted one slice; 0 makes it give up and 1 makes it wait
  // again. `timedOut` is set for an abandoned look-up too, not just for a passed deadline.
  static int OnSlice(http_t*, void* data) {
    auto* self = static_cast<LookUpClock*>(data);
    if (*self->abandoned || self->pace.nowMs() >= self->deadline) {
      self->timedOut = true;
      return 0;
    }
    return 1;
  }
};

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

// Rounds up to whole seconds, so that 1500 ms reads "2 s" and 1 ms reads "1 s" instead of "0 s".
std::string TimedOutText(int timeoutMs) {
  return "the CUPS server at " + CupsServerName() + " does not answer within " +
         std::to_string((timeoutMs + 999) / 1000) + " s";
}

// A connection of this thread to the CUPS server that answers IPP plainly, or why not.
Http ConnectCupsServer(int timeoutMs, LookUpClock& clock, bool& answers, std::string& problem) {
  RefusePasswords();
  // The connect has its own limit of timeoutMs and no cancel flag, as OnSlice is not installed
  // yet. Its time still counts, since the callers fix the clock's deadline beforehand.
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         timeoutMs, nullptr));
  if (!http) {
    problem = "no CUPS server at " + CupsServerName();
    return nullptr;
  }
  // libcups keeps the pointer to `clock`. Both callers declare the clock before the Http, so it is
  // destroyed after the connection that refers to it.
  httpSetTimeout(http.get(), kLookUpSliceSeconds, &LookUpClock::OnSlice, &clock);
  // libcups' own look-ups follow a redirect and ask for a password without end: one
  // plain request first shows whether this server does either.
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  IppAnswer answer = Exchange(http.get(), request, "/", Peer::CupsServer);
  // The order matters: a password request or a redirect is named first, even if the clock has run
  // out as well, because it tells the user more than a timeout does.
  if (!answer.response) {
    std::string at = "the CUPS server at " + CupsServerName();
    if (answer.passwordWanted)
      problem = at + " asks for a password; quamo does not send one";
    else if (answer.redirected)
      problem = at + " " + answer.problem;
    else if (clock.timedOut)
      problem = TimedOutText(timeoutMs);
    else
      problem = at + " does not answer IPP: " + answer.problem;
    return nullptr;
  }
  // The IPP status is not looked at: a server that replies "not found" because it has no default
  // has still shown that it answers.
  ippDelete(answer.response);
  answers = true;
  return http;
}

// httpAddrFreeList releases entries with free(), which is why FirstReachable allocates its entry
// with calloc and not with new.
struct AddrListDeleter {
  void operator()(http_addrlist_t* list) const { httpAddrFreeList(list); }
};

// The one address of `list` that takes a connection, tried without blocking and in
// slices, as libcups' address list.
std::unique_ptr<http_addrlist_t, AddrListDeleter> FirstReachable(const addrinfo* list,
                                                                 long long deadline,
                                                                 const Pace& pace, bool& timedOut,
                                                                 int& error) {
  int fd = -1;
  const addrinfo* a = ConnectFirst(list, deadline, pace, fd, timedOut, error);
  // On failure `timedOut` and `error` are what ConnectPrinter builds its message from.
  if (!a) return nullptr;
  ::close(fd);
  // The zeroed entry has a null `next`, so the list ends after this one address. The address is
  // copied, so the result does not depend on `list` staying alive.
  auto* one = static_cast<http_addrlist_t*>(std::calloc(1, sizeof(http_addrlist_t)));
  std::memcpy(&one->addr, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof one->addr));
  return std::unique_ptr<http_addrlist_t, AddrListDeleter>(one);
}

}  // namespace

std::string CupsServerName() {
  std::string server = cupsServer();
  // A server name starting with '/' is a socket path and has no port to add.
  if (!server.empty() && server[0] != '/') server += ":" + std::to_string(ippPort());
  return server;
}

CupsDestLookUp LookUpCupsDest(const std::string& queue, int timeoutMs, const Pace& pace) {
  // Shared with the lambda by value: after a timeout the thread may still be running and writing
  // here when this function has returned.
  auto result = std::make_shared<CupsDestLookUp>();
  bool ended = RunBounded(
      [result, queue, timeoutMs](const std::atomic<bool>& abandoned) {
        // The thread gets a pace of its own; the caller's `pace` is a reference that may be gone
        // once the look-up is abandoned.
        LookUpClock clock{&abandoned, 0, SystemPace(nullptr)};
        clock.deadline = clock.pace.nowMs() + timeoutMs;
        Http http = ConnectCupsServer(timeoutMs, clock, result->serverAnswers, result->problem);
        if (!http) return;
        std::string name = queue, instance;
        // Splits at the first slash: "laser/draft" gives name "laser" and instance "draft", while
        // "laser" leaves the instance empty, which is passed on as null.
        size_t slash = name.find('/');
        if (slash != std::string::npos) {
          instance = name.substr(slash + 1);
          name.resize(slash);
        }
        cups_dest_t* dest = cupsGetNamedDest(http.get(), name.empty() ? nullptr : name.c_str(),
                                             instance.empty() ? nullptr : instance.c_str());
        // The caller has stopped waiting and will not take this destination, so it is freed here.
        if (abandoned) {
          if (dest) cupsFreeDests(1, dest);
          return;
        }
        result->dest = dest;
        if (!dest)
          result->problem = clock.timedOut  ? TimedOutText(timeoutMs)
                            : queue.empty() ? "no CUPS default destination is set up"
                                            : "the CUPS server has no queue " + queue;
      },
      timeoutMs, pace);
  // Returns a fresh object, because reading `*result` would race with the thread that may still
  // fill it.
  if (!ended) {
    CupsDestLookUp late;
    late.problem = TimedOutText(timeoutMs);
    return late;
  }
  // Copies the bare `dest` pointer. The struct has no destructor, so dropping the shared result
  // does not free what the caller now owns.
  return *result;
}

CupsListing ListCupsDests(int timeoutMs, const Pace& pace) {
  auto result = std::make_shared<CupsListing>();
  bool ended = RunBounded(
      [result, timeoutMs](const std::atomic<bool>& abandoned) {
        LookUpClock clock{&abandoned, 0, SystemPace(nullptr)};
        clock.deadline = clock.pace.nowMs() + timeoutMs;
        Http http = ConnectCupsServer(timeoutMs, clock, result->serverAnswers, result->problem);
        if (!http) return;
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http.get(), &dests);
        for (int i = 0; i < count; ++i) {
          std::string name = dests[i].name ? dests[i].name : "";
          // Builds the same "NAME/INSTANCE" form that LookUpCupsDest takes apart, so a listed name
          // can be passed back to it.
          if (dests[i].instance) name += std::string("/") + dests[i].instance;
          result->names.push_back(name);
          if (dests[i].is_default) result->defaultName = name;
        }
        cupsFreeDests(count, dests);
        // Names gathered before the time ran out stay in the result beside the problem text.
        if (clock.timedOut) result->problem = TimedOutText(timeoutMs);
      },
      timeoutMs, pace);
  if (!ended) {
    CupsListing late;
    late.problem = TimedOutText(timeoutMs);
    return late;
  }
  return *result;
}

PrinterConnection ConnectPrinter(const std::string& host, int port, bool encrypted, int timeoutMs,
                                 const Pace& pace, http_timeout_cb_t slice, void* sliceData) {
  PrinterConnection out;
  // Fixed before the name look-up, so both stages draw on one budget: with 5000 ms, a look-up of
  // 2000 ms leaves 3000 ms for finding a reachable address.
  const long long deadline = pace.nowMs() + timeoutMs;
  HostAddresses addresses = ResolveHost(host, port, timeoutMs, pace);
  if (!addresses.list) {
    out.problem = addresses.problem;
    // The timeout is recognised by the wording of ResolveHost's message; changing "took longer"
    // there would lose this flag.
    out.timedOut = addresses.problem.find("took longer") != std::string::npos;
    return out;
  }
  int error = 0;
  auto reachable = FirstReachable(addresses.list.get(), deadline, pace, out.timedOut, error);
  if (!reachable) {
    out.problem = out.timedOut ? "the connection to " + host + " takes longer than " +
                                     std::to_string((timeoutMs + 999) / 1000) + " s"
                               : host + ":" + std::to_string(port) + " cannot be reached" +
                                     (error ? std::string(": ") + std::strerror(error) : "");
    return out;
  }
  RefusePasswords();
  // Timeout 0 only sets up the handle, so the callback can be installed before httpReconnect2
  // connects. Passing the address found spares a second name look-up.
  http_t* http = httpConnect2(host.c_str(), port, reachable.get(), AF_UNSPEC,
                              encrypted ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                              0, nullptr);
  if (!http) {
    out.problem = host + " cannot be reached";
    return out;
  }
  // Every wait from here on, the TLS handshake included, goes through the slices.
  httpSetTimeout(http, kLookUpSliceSeconds, slice, sliceData);
  // Even a tiny timeoutMs leaves the connect at least one second.
  if (httpReconnect2(http, std::max(timeoutMs, 1000), nullptr) != 0 || httpGetFd(http) < 0) {
    out.problem =
        encrypted ? "the TLS handshake with " + host + " failed" : host + " cannot be reached";
    httpClose(http);
    return out;
  }
  // The callback stays installed, so `sliceData` must live as long as the connection.
  out.http = http;
  return out;
}

}  // namespace quamo::printers
