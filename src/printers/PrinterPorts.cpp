#include "printers/PrinterPorts.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "runtime/Errors.h"

namespace quamo::printers {

using namespace runtime;

namespace {

int PrinterCode(int err) {
  switch (err) {
    case ENOSPC:
      return code::kOutOfPaper;
    case EBUSY:
    case ETIMEDOUT:
      return code::kDeviceTimeout;
    default:
      return code::kDeviceFault;
  }
}

// errno values of an open that say there is no usable device under this path, so
// the next path of the port may be tried.
bool NoDeviceHere(int err) {
  return err == ENOENT || err == ENXIO || err == ENODEV || err == ENOTDIR || err == EACCES ||
         err == EPERM;
}

// How often a stalled write looks at the printer's status.
constexpr int kStatusSliceMs = 1000;

void SleepBriefly() {
  timespec slice{0, 20'000'000};
  nanosleep(&slice, nullptr);
}

class PortOutput : public OutputChannel {
 public:
  PortOutput(int fd, std::string device, std::string path, bool characterDevice, int timeoutMs)
      : fd_(fd),
        pipeGuard_(fd),
        device_(std::move(device)),
        path_(std::move(path)),
        characterDevice_(characterDevice),
        timeoutMs_(std::max(timeoutMs, 0)) {}
  ~PortOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // The timeout counts from the last byte the printer took, so a slow printer that
  // keeps taking data is never cut off.
  void Write(std::string_view bytes) override {
    using Clock = std::chrono::steady_clock;
    const auto timeout = std::chrono::milliseconds(timeoutMs_);
    auto deadline = Clock::now() + timeout;
    bool pollSaidReady = false;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        deadline = Clock::now() + timeout;
        pollSaidReady = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Fail(errno);
      // Not taken now. Drivers without poll support report ready at once; a short
      // sleep keeps that from spinning.
      if (pollSaidReady) SleepBriefly();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) Fail(ETIMEDOUT);
      pollfd p{fd_, POLLOUT, 0};
      int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kStatusSliceMs)));
      if (r < 0 && errno != EINTR) Fail(errno);
      if (r == 0 && PaperOut()) Fail(ENOSPC);
      // A ready or failing descriptor: the next write takes bytes or says why not.
      pollSaidReady = r > 0;
    }
  }

  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail(errno);
  }

 private:
  [[noreturn]] void Fail(int err) const {
    std::string why = err == ETIMEDOUT ? path_ + " took no byte for " +
                                             std::to_string((timeoutMs_ + 999) / 1000) + " s"
                      : err == ENOSPC ? path_ + ": the printer is out of paper"
                                      : path_ + ": " + std::strerror(err);
    throw ProgramError(PrinterCode(err), device_, why);
  }

  // A USB printer driver that does not block reports paper out only through its
  // status; the parallel driver reports it from the write itself.
  bool PaperOut() const {
    int status = 0;
    return characterDevice_ && ::ioctl(fd_, LPGETSTATUS, &status) == 0 && (status & LP_POUTPA) != 0;
  }

  int fd_;
  SigpipeGuard pipeGuard_;  // a FIFO as the port: its reader going is EPIPE
  std::string device_;
  std::string path_;
  bool characterDevice_;
  int timeoutMs_;
};

}  // namespace

const PortTable& DefaultPortTable() {
  static const PortTable table{
      {"LPT1", {"/dev/lp0", "/dev/usb/lp0"}},
      {"LPT2", {"/dev/lp1", "/dev/usb/lp1"}},
  };
  return table;
}

std::unique_ptr<OutputChannel> OpenPrinterPort(const std::string& port, const PortTable& table,
                                               int timeoutMs) {
  auto it = table.find(port);
  std::unique_ptr<OutputChannel> out;
  std::string why = "no printer device is set up for " + port;
  if (it != table.end()) out = OpenPrinterDevice(port, it->second, timeoutMs, &why);
  if (!out) throw ProgramError(code::kDeviceFault, DeviceNameOf(port), "no printer: " + why);
  return out;
}

PortOpener DevicePortOpener(PortTable table, int timeoutMs) {
  return [table = std::move(table), timeoutMs](const std::string& port) {
    return OpenPrinterPort(port, table, timeoutMs);
  };
}

std::unique_ptr<OutputChannel> OpenPrinterDevice(const std::string& port,
                                                 const std::vector<std::string>& paths,
                                                 int timeoutMs, std::string* why) {
  std::string device = DeviceNameOf(port);
  std::vector<std::string> missing, others;
  for (const std::string& path : paths) {
    // Never O_CREAT: a missing device must not turn into a plain file. O_NONBLOCK
    // keeps the open itself from waiting on a printer that is not there.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT || err == ENOTDIR)
        missing.push_back(path);
      else if (NoDeviceHere(err))
        others.push_back(path + " cannot be opened: " + std::strerror(err));
      if (NoDeviceHere(err)) continue;
      throw ProgramError(PrinterCode(err), device, path + ": " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      // A plain file where a device belongs is no printer: printing into it would
      // look like success while nothing is printed.
      ::close(fd);
      others.push_back(path + " is a plain file, not a printer");
      continue;
    }
    bool characterDevice = S_ISCHR(st.st_mode);
    // The parallel and USB printer drivers report paper out and off line only in
    // this mode; other character devices refuse the request, which is harmless.
    if (characterDevice) ::ioctl(fd, LPABORT, 1);
    return std::make_unique<PortOutput>(fd, device, path, characterDevice, timeoutMs);
  }
  if (why) {
    std::string text;
    for (size_t i = 0; i < missing.size(); ++i)
      text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    if (!missing.empty()) text += missing.size() == 1 ? " does not exist" : " do not exist";
    for (const std::string& o : others) text += (text.empty() ? "" : ", ") + o;
    *why = text;
  }
  return nullptr;
}

}  // namespace quamo::printers
