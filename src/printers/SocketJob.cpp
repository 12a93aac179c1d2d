#include "printers/SocketJob.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "printers/BoundedWork.h"
#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

int Socket::Connect(const std::string& host, int port, const std::function<bool()>& keepWaiting,
                    int timeoutMs, std::string& why) {
  Pace pace = PaceAsking(keepWaiting);
  const std::string where = host + ":" + std::to_string(port);
  try {
    HostAddresses found = ResolveHost(host, port, timeoutMs, pace);
    if (!found.list) {
      why = found.problem;
      return found.problem.find("took longer") != std::string::npos ? code::kDeviceTimeout
                                                                    : code::kDeviceFault;
    }
    bool timedOut = false;
    int error = 0;
    if (ConnectFirst(found.list.get(), pace.nowMs() + timeoutMs, pace, fd_, timedOut, error))
      return 0;
    error_ = error;
    if (timedOut) {
      why = where + " does not take the connection in time";
      return code::kDeviceTimeout;
    }
    why = where + " cannot be reached" + (error ? std::string(": ") + std::strerror(error) : "");
    return code::kDeviceFault;
  } catch (const GaveUp&) {
    why = where + " does not take the connection in time";
    return code::kDeviceTimeout;
  }
}

namespace {

// How long a raw socket printer may take to close its end after the whole job.
constexpr int kSocketDrainMs = 10000;

// A job for a printer on a raw socket: Close connects, sends every byte and waits
// for the printer to close its end. A printer that resets the connection instead,
// before or after it has read the job, has not taken it whole (a reset is what a
// socket closed with bytes unread sends): that is a device fault, and the Close after
// the box sends it all again, as after any failure before the last byte.
class SocketJobOutput : public OutputChannel {
 public:
  SocketJobOutput(PortSetup setup, PrinterServices services)
      : setup_(std::move(setup)), services_(std::move(services)) {}

  void Write(std::string_view bytes) override { job_.append(bytes); }

  void Close() override {
    if (done_) return;
    const std::string device = DeviceNameOf(setup_.port);
    long long lastProgress = NowMs(services_);
    auto keepWaiting = [&] {
      if (services_.wait) services_.wait(0);
      return NowMs(services_) - lastProgress < setup_.timeoutMs;
    };
    // A reset, or any other failure of the connection once the printer took it.
    auto brokeOff = [&] {
      return ProgramError(code::kDeviceFault, device,
                          "the printer broke off the job: " + std::string(std::strerror(errno)));
    };
    Socket s;
    std::string why;
    if (int code = s.Connect(setup_.destination.host, setup_.destination.port, keepWaiting,
                             setup_.timeoutMs, why)) {
      // A reset that comes before the connect is seen complete: the printer took the
      // connection and dropped it (one that takes none refuses it instead).
      if (s.error() == ECONNRESET || s.error() == ECONNABORTED) {
        errno = s.error();
        throw brokeOff();
      }
      throw ProgramError(code, device, why);
    }
    std::string_view rest = job_;
    while (!rest.empty()) {
      ssize_t n = ::send(s.fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        lastProgress = NowMs(services_);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw brokeOff();
      pollfd p{s.fd(), POLLOUT, 0};
      if (::poll(&p, 1, kFollowIntervalMs) == 0 && !keepWaiting())
        throw ProgramError(code::kDeviceTimeout, device,
                           "the printer took no byte for " +
                               std::to_string((setup_.timeoutMs + 999) / 1000) + " s");
    }
    // Every byte is on its way; the printer's end of the connection tells whether it
    // took them: closed, or still open after the drain time, it did.
    if (::shutdown(s.fd(), SHUT_WR) != 0) throw brokeOff();
    long long drainStart = NowMs(services_);
    char buffer[512];
    while (NowMs(services_) - drainStart < kSocketDrainMs) {
      pollfd p{s.fd(), POLLIN, 0};
      int n = ::poll(&p, 1, kFollowIntervalMs);
      if (n > 0) {
        ssize_t got = ::recv(s.fd(), buffer, sizeof buffer, 0);
        if (got == 0) break;
        if (got < 0 && errno != EINTR && errno != EAGAIN) throw brokeOff();
      } else if (n < 0 && errno != EINTR) {
        throw brokeOff();
      }
      if (services_.wait) services_.wait(0);
    }
    // Taken: whatever follows, it is not sent again.
    done_ = true;
  }

 private:
  PortSetup setup_;
  PrinterServices services_;
  std::string job_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<OutputChannel> MakeSocketJob(PortSetup setup, PrinterServices services) {
  return std::make_unique<SocketJobOutput>(std::move(setup), std::move(services));
}

}  // namespace quamo::printers
