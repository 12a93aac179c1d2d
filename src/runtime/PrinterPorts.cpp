/*
 * Opens a printer port by trying its device paths in the order of the table and returns a channel
 * that writes straight to the first one that opens. Failures of opening and writing leave as
 * ProgramError with the padded device name, which the channel keeps for its later writes.
 */
#include "runtime/PrinterPorts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/Errors.h"

namespace quamo::runtime {

namespace {

// Owns the descriptor. After Close fd_ is -1, so the destructor does not close a number that may
// by then belong to another file.
class PortOutput : public OutputChannel {
 public:
  PortOutput(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
  ~PortOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // The Linux printer driver answers ENOSPC when the paper has run out.
        throw ProgramError(errno == ENOSPC ? code::kOutOfPaper : code::kDeviceFault, device_);
      }
      // write may take only part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  std::string device_;
};

}  // namespace

const PortTable& DefaultPortTable() {
  static const PortTable table{
      {"LPT1", {"/dev/lp0", "/dev/usb/lp0"}},
      {"LPT2", {"/dev/lp1", "/dev/usb/lp1"}},
  };
  return table;
}

bool IsPrinterPort(const std::string& name) { return name == "LPT1" || name == "LPT2"; }

std::string DeviceNameOf(const std::string& port) {
  std::string name = port;
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  return name;
}

std::unique_ptr<OutputChannel> OpenPrinterPort(const std::string& port, const PortTable& table) {
  std::string device = DeviceNameOf(port);
  auto it = table.find(port);
  if (it == table.end()) throw ProgramError(code::kDeviceFault, device);
  for (const std::string& path : it->second) {
    // Never O_CREAT: a missing device must not turn into a plain file.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return std::make_unique<PortOutput>(fd, device);
    // A busy device ends the search at once; after any other error the next path is tried.
    if (errno == EBUSY) throw ProgramError(code::kDeviceTimeout, device);
  }
  throw ProgramError(code::kDeviceFault, device);
}

}  // namespace quamo::runtime
