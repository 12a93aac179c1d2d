#include "printers/SocketJob.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/Errors.h"
#include "runtime/Ports.h"

namespace quamo::printers {

using namespace runtime;

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

int Socket::Connect(const std::string& host, int port, const std::function<bool()>& keepWaiting) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return code::kDeviceFault;
  int result = code::kDeviceFault;
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      for (;;) {
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, kFollowIntervalMs);
        if (n > 0) {
          int err = 0;
          socklen_t len = sizeof err;
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
          r = err == 0 ? 0 : -1;
          break;
        }
        if (n < 0 && errno != EINTR) break;
        if (!keepWaiting()) {
          result = code::kDeviceTimeout;
          break;
        }
      }
    }
    if (r == 0) {
      fd_ = fd;
      freeaddrinfo(found);
      return 0;
    }
    ::close(fd);
  }
  freeaddrinfo(found);
  return result;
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
    Socket s;
    if (int code = s.Connect(setup_.destination.host, setup_.destination.port, keepWaiting))
      throw ProgramError(code, device);
    std::string_view rest = job_;
    while (!rest.empty()) {
      ssize_t n = ::send(s.fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n > 0) {
        rest.remove_prefix(static_cast<size_t>(n));
        lastProgress = NowMs(services_);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        throw ProgramError(code::kDeviceFault, device);
      pollfd p{s.fd(), POLLOUT, 0};
      if (::poll(&p, 1, kFollowIntervalMs) == 0 && !keepWaiting())
        throw ProgramError(code::kDeviceTimeout, device);
    }
    // Every byte is on its way; the printer's end of the connection tells whether it
    // took them: closed, or still open after the drain time, it did.
    if (::shutdown(s.fd(), SHUT_WR) != 0) throw ProgramError(code::kDeviceFault, device);
    long long drainStart = NowMs(services_);
    char buffer[512];
    while (NowMs(services_) - drainStart < kSocketDrainMs) {
      pollfd p{s.fd(), POLLIN, 0};
      int n = ::poll(&p, 1, kFollowIntervalMs);
      if (n > 0) {
        ssize_t got = ::recv(s.fd(), buffer, sizeof buffer, 0);
        if (got == 0) break;
        if (got < 0 && errno != EINTR && errno != EAGAIN)
          throw ProgramError(code::kDeviceFault, device);
      } else if (n < 0 && errno != EINTR) {
        throw ProgramError(code::kDeviceFault, device);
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
