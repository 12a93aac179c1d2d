#include "runtime/DosFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "runtime/Errors.h"

namespace quamo::runtime {

namespace {

[[noreturn]] void Fail(int err) { throw ProgramError(ErrorCodeFromErrno(err)); }

// Opening for writing creates the file, so a missing part of its path is 76, never
// 53: the error handler answers 53 by writing the default address file.
[[noreturn]] void FailToCreate(int err) {
  throw ProgramError(err == ENOENT ? code::kPathNotFound : ErrorCodeFromErrno(err));
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// An entry of `directory` whose name equals `part` ignoring case; the first in
// sorted order when there are several.
std::string FindIgnoringCase(const std::string& directory, const std::string& part) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::vector<std::string> found;
  while (dirent* entry = readdir(dir)) {
    std::string n = entry->d_name;
    if (SameIgnoringCase(n, part)) found.push_back(n);
  }
  closedir(dir);
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  return found.front();
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty()) return part;
  if (directory.back() == '/') return directory + part;
  return directory + "/" + part;
}

class FileInput : public InputChannel {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool AtEnd() override {
    for (;;) {
      if (!Fill()) return true;
      if (buffer_[pos_] != '\0') return false;
      ++pos_;
    }
  }

  std::string ReadLine() override {
    if (AtEnd()) throw ProgramError(code::kInputPastEnd);
    std::string line;
    for (;;) {
      if (!Fill()) return line;
      char c = buffer_[pos_];
      ++pos_;
      if (c == '\r') {
        // Skipped NULs do not stand between the CR and its LF.
        while (Fill() && buffer_[pos_] == '\0') ++pos_;
        if (Fill() && buffer_[pos_] == '\n') ++pos_;
        return line;
      }
      if (c != '\0') line += c;
    }
  }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Makes sure a byte is ready at pos_; false at the end of the file.
  bool Fill() {
    if (pos_ < buffer_.size()) return true;
    if (fd_ < 0 || eof_) return false;
    buffer_.resize(65536);
    ssize_t n;
    do n = ::read(fd_, buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) Fail(errno);
    buffer_.resize(static_cast<size_t>(n));
    pos_ = 0;
    if (n == 0) eof_ = true;
    return n > 0;
  }

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

class FileOutput : public OutputChannel {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }
  void Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail(errno);
  }

 private:
  int fd_;
};

// Writes a new file beside the target and renames it over the target on Close, so
// the target holds either its old or its new content, never a mix.
class ReplacingOutput : public OutputChannel {
 public:
  ReplacingOutput(int fd, std::string temp, std::string target, std::string directory)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)), dir_(std::move(directory)) {}
  ~ReplacingOutput() override { Discard(); }

  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

  // A retried Close renames again rather than report a save that did not happen.
  void Close() override {
    if (fd_ >= 0) {
      if (::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
      int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0 && errno != EINTR) Fail(errno);
    }
    if (temp_.empty()) return;
    // A new file that vanished is no missing address file: 53 would have the error
    // handler write the default content over the user's file.
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      throw ProgramError(errno == ENOENT ? code::kPathFileAccess : ErrorCodeFromErrno(errno));
    temp_.clear();
    int d = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }

 private:
  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

  int fd_;
  std::string temp_, target_, dir_;
};

// Follows symbolic links so that a link keeps pointing where it pointed.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = readlink(path.c_str(), target.data(), PATH_MAX);
    if (n < 0) return path;
    std::string link(target.data(), static_cast<size_t>(n));
    if (!link.empty() && link[0] == '/') {
      path = link;
    } else {
      size_t slash = path.rfind('/');
      path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
  }
  throw ProgramError(ErrorCodeFromErrno(ELOOP));
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

DosFileSystem::DosFileSystem(std::string baseDirectory, PortTable ports)
    : base_(std::move(baseDirectory)),
      openPort_([table = std::move(ports)](const std::string& port) {
        return OpenPrinterPort(port, table);
      }) {}

DosFileSystem::DosFileSystem(std::string baseDirectory, PortOpener openPort)
    : base_(std::move(baseDirectory)), openPort_(std::move(openPort)) {}

std::string DosFileSystem::Resolve(const std::string& name) const {
  if (name.empty()) throw ProgramError(code::kBadFileName);
  std::string path = name[0] == '/' ? "/" : base_;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == "." || part == "..") {
      if (!part.empty()) path = Join(path, part);
      if (last) throw ProgramError(code::kPathFileAccess);
      continue;
    }
    std::string exact = Join(path, part);
    if (Exists(exact)) {
      path = exact;
      continue;
    }
    std::string other = FindIgnoringCase(path, part);
    if (!other.empty()) {
      path = Join(path, other);
      continue;
    }
    if (!last) throw ProgramError(code::kPathNotFound);
    path = exact;
  }
  if (path.size() > PATH_MAX) throw ProgramError(code::kBadFileName);
  return path;
}

std::unique_ptr<InputChannel> DosFileSystem::OpenInput(const std::string& name) {
  std::string path = Resolve(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(errno);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw ProgramError(code::kPathFileAccess);
  }
  return std::make_unique<FileInput>(fd);
}

std::unique_ptr<OutputChannel> DosFileSystem::OpenOutput(const std::string& name,
                                                         OutputMode mode) {
  if (IsPrinterPort(name)) return openPort_(name);
  std::string path = Resolve(name);
  if (mode == OutputMode::Truncate) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) FailToCreate(errno);
    return std::make_unique<FileOutput>(fd);
  }

  std::string target = FollowLinks(path);
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed) {
    if (S_ISDIR(old.st_mode)) throw ProgramError(code::kPathFileAccess);
    // A file the user may not write stays unwritten, as truncating it would.
    if (::access(target.c_str(), W_OK) != 0) Fail(errno);
    if (!S_ISREG(old.st_mode)) {
      int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) Fail(errno);
      return std::make_unique<FileOutput>(fd);
    }
  }
  std::string directory = DirectoryOf(target);
  std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  std::string temp = Join(directory, "." + base + ".XXXXXX");
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  int fd = ::mkstemp(templ.data());
  if (fd < 0) FailToCreate(errno);
  temp.assign(templ.data());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  mode_t bits;
  if (existed) {
    bits = old.st_mode & 07777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Keeping the owner needs privileges; the permission bits are kept regardless.
    }
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    bits = 0666 & ~mask;
  }
  ::fchmod(fd, bits);
  return std::make_unique<ReplacingOutput>(fd, temp, target, directory);
}

namespace {
FileSystem*& attachedFiles() {
  static FileSystem* files = nullptr;
  return files;
}
}  // namespace

void AttachFileSystem(FileSystem* files) { attachedFiles() = files; }

FileSystem& Files() {
  static DosFileSystem real;
  return attachedFiles() ? *attachedFiles() : real;
}

}  // namespace quamo::runtime
