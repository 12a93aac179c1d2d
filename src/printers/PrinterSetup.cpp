#include "printers/PrinterSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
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
  std::string problem, unreachable;
  if (!path.empty()) {
    // Never waits: a FIFO is opened without a writer, and only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    int openError = fd < 0 ? errno : 0;
    if (openError == EACCES) {
      // A directory above the file that cannot be searched (sudo or setpriv keeping
      // HOME) hides whether there is a quamo.conf at all: no setting is lost that the
      // user could have meant for this account, so quamo goes on without it. A file
      // that is there and cannot be read is a setting that cannot be understood.
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 && errno == EACCES) unreachable = std::strerror(EACCES);
    }
    if (fd < 0 && openError != ENOENT && openError != ENOTDIR && unreachable.empty())
      problem = std::strerror(openError);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      problem = "not a regular file";
      ::close(fd);
      fd = -1;
    }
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
  if (!unreachable.empty())
    setup.warnings.push_back({path, "cannot be reached (" + unreachable +
                                        " on a directory above it); going on without it"});
  if (!problem.empty())
    setup.errors.insert(setup.errors.begin(), {path, "cannot be read: " + problem});
  return setup;
}

}  // namespace quamo::printers
