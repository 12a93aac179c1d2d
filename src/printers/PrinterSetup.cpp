#include "printers/PrinterSetup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace quamo::printers {

PrinterSetup LoadPrinterSetup() {
  Environment env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  std::string path = ConfigPath(env);
  std::optional<std::string> text;
  std::string problem;
  if (!path.empty()) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) problem = std::strerror(errno);
    if (fd >= 0) {
      constexpr size_t kLimit = 1 << 20;
      std::string bytes;
      char buffer[4096];
      for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          problem = std::strerror(errno);
          break;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kLimit) {
          problem = "longer than 1 MiB";
          break;
        }
      }
      ::close(fd);
      if (problem.empty()) text = std::move(bytes);
    }
  }
  PrinterSetup setup = ReadPrinterSetup(env, text, path);
  if (!problem.empty())
    setup.errors.insert(setup.errors.begin(), {path, "cannot be read: " + problem});
  return setup;
}

}  // namespace quamo::printers
