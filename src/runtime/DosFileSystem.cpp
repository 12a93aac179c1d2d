#include "runtime/DosFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "runtime/Errors.h"

namespace quamo::runtime {

namespace {

[[noreturn]] void Fail(int err) {
  throw ProgramError(ErrorCodeFromErrno(err), {}, std::strerror(err));
}

// A directory, a FIFO, a device or a socket where a regular file belongs.
[[noreturn]] void NotARegularFile(mode_t mode) {
  throw ProgramError(code::kPathFileAccess, {},
                     S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file");
}

// Opening for writing creates the file, so a missing part of its path is 76, never
// 53: the error handler answers 53 by writing the default address file.
[[noreturn]] void FailToCreate(int err) {
  throw ProgramError(err == ENOENT ? code::kPathNotFound : ErrorCodeFromErrno(err), {},
                     std::strerror(err));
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
  static constexpr size_t kReadSize = 65536;

  // `size` is the file's size when it was opened.
  FileInput(int fd, off_t size) : fd_(fd), left_(size > 0 ? static_cast<size_t>(size) : 0) {}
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
    bool reserved = false;
    end_ = LineEnd::None;
    while (Fill()) {
      // Whole runs of ordinary bytes are copied at once, so a long line costs one
      // pass over it.
      const char* begin = buffer_.data() + pos_;
      const char* stop = buffer_.data() + buffer_.size();
      const char* special =
          std::find_if(begin, stop, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
      line.append(begin, special);
      pos_ = static_cast<size_t>(special - buffer_.data());
      if (special == stop) {
        // A line longer than a whole read gets room for the rest of the file at once,
        // so that growing it never holds an old and a new copy of it together.
        if (!reserved && line.size() >= kReadSize) {
          line.reserve(line.size() + left_);
          reserved = true;
        }
        continue;
      }
      ++pos_;
      if (*special == '\0') continue;
      if (*special == '\n') {
        end_ = LineEnd::Lf;
        return line;
      }
      // Skipped NULs do not stand between the CR and its LF.
      while (Fill() && buffer_[pos_] == '\0') ++pos_;
      end_ = LineEnd::Cr;
      if (Fill() && buffer_[pos_] == '\n') {
        ++pos_;
        end_ = LineEnd::CrLf;
      }
      return line;
    }
    return line;
  }

  LineEnd LastLineEnd() const override { return end_; }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Makes sure a byte is ready at pos_; false at the end of the file.
  bool Fill() {
    if (pos_ < buffer_.size()) return true;
    if (fd_ < 0 || eof_) return false;
    buffer_.resize(kReadSize);
    ssize_t n;
    do n = ::read(fd_, buffer_.data(), buffer_.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      buffer_.clear();
      Fail(errno);
    }
    buffer_.resize(static_cast<size_t>(n));
    left_ -= std::min(left_, static_cast<size_t>(n));
    pos_ = 0;
    if (n == 0) eof_ = true;
    return n > 0;
  }

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  size_t left_;  // bytes of the file not read yet, as far as its size said
  LineEnd end_ = LineEnd::None;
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

// A FIFO, a device or standard output, written in place.
class FileOutput : public OutputChannel {
 public:
  explicit FileOutput(int fd) : fd_(fd), pipeGuard_(fd) {}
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
  SigpipeGuard pipeGuard_;  // a FIFO or a pipe whose reader goes is EPIPE
};

// An open directory; the descriptor is closed with it.
class Directory {
 public:
  Directory() = default;
  explicit Directory(int fd) : fd_(fd) {}
  Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Directory& operator=(Directory&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The new files not yet moved into place, for a signal handler to remove: each slot
// is taken and given back with atomic stores only, and read with atomic loads.
struct Unfinished {
  std::atomic<int> state{0};  // kFree, kFilling or kListed
  int dir = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr int kFree = 0, kFilling = 1, kListed = 2;
Unfinished gUnfinished[64];

// The slot that now lists `name` in `dir`; -1 when every slot is taken (the file is
// then still removed on every way out but a signal's).
int List(int dir, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(gUnfinished)); ++i) {
    Unfinished& u = gUnfinished[i];
    int free = kFree;
    if (!u.state.compare_exchange_strong(free, kFilling)) continue;
    u.dir = dir;
    std::memcpy(u.name, name.c_str(), name.size() + 1);
    u.state.store(kListed);
    return i;
  }
  return -1;
}

void Unlist(int slot) {
  if (slot >= 0) gUnfinished[slot].state.store(kFree);
}

// Every signal held back while a new file is created and listed, or moved into place
// and taken off the list, so a signal never comes between the two.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Puts `temp` under `target` in `dir` only while nothing has that name.
int RenameNoReplace(int dir, const char* temp, const char* target) {
  if (::renameat2(dir, temp, dir, target, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without that rename: a hard link fails just the same on a taken name.
  if (::linkat(dir, temp, dir, target, 0) != 0) return -1;
  ::unlinkat(dir, temp, 0);
  return 0;
}

// Writes a new file beside the target and renames it over the target on Close, so
// the target holds either its old or its new content, never a mix. The new file is
// removed on every way out before that: dropped, failed, or ended by a signal.
class ReplacingOutput : public OutputChannel {
 public:
  ReplacingOutput(int fd, Directory directory, std::string temp, std::string target, int slot,
                  bool replace)
      : fd_(fd),
        dir_(std::move(directory)),
        temp_(std::move(temp)),
        target_(std::move(target)),
        slot_(slot),
        replace_(replace) {}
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
    {
      SignalsHeld held;
      int moved = replace_ ? ::renameat(dir_.fd(), temp_.c_str(), dir_.fd(), target_.c_str())
                           : RenameNoReplace(dir_.fd(), temp_.c_str(), target_.c_str());
      // A new file that vanished is no missing address file: 53 would have the error
      // handler write the default content over the user's file.
      if (moved != 0)
        throw ProgramError(errno == ENOENT || errno == EEXIST ? code::kPathFileAccess
                                                              : ErrorCodeFromErrno(errno));
      Unlist(std::exchange(slot_, -1));
      temp_.clear();
    }
    int d = ::openat(dir_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }

 private:
  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlinkat(dir_.fd(), temp_.c_str(), 0);
    temp_.clear();
    Unlist(std::exchange(slot_, -1));
  }

  int fd_;
  Directory dir_;
  std::string temp_, target_;
  int slot_;
  bool replace_;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a path ends once the links of its last part are followed: the directory that
// holds the entry, the entry's name there, and what the entry is.
struct Place {
  Directory dir;
  std::string name;
  bool exists = false;
  struct stat st {};
};

// Follows the links of the last part of `path` as the kernel's protected-symlinks
// rule allows, so that a link keeps pointing where it pointed but no link planted by
// another user in a shared directory is followed: in a world-writable sticky
// directory only a link owned by the user or by the directory's owner counts; any
// other link there is error 70. Each step works on the open directory, so a
// directory renamed meanwhile cannot redirect it. `creating` makes a missing
// directory error 76 (see FailToCreate).
Place FollowLastPart(std::string path, bool creating) {
  auto fail = [&](int err) { creating ? FailToCreate(err) : Fail(err); };
  for (int hops = 0; hops < 40; ++hops) {
    Place place;
    std::string directory = DirectoryOf(path);
    place.name = LastPartOf(path);
    if (place.name.empty()) throw ProgramError(code::kPathFileAccess);
    int dfd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) fail(errno);
    place.dir = Directory(dfd);
    if (::fstatat(dfd, place.name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(errno);
      return place;
    }
    place.exists = true;
    if (!S_ISLNK(place.st.st_mode)) return place;

    struct stat dir {};
    if (::fstat(dfd, &dir) != 0) Fail(errno);
    bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    if (shared && place.st.st_uid != ::geteuid() && place.st.st_uid != dir.st_uid)
      throw ProgramError(code::kPermissionDenied);

    std::vector<char> target(PATH_MAX + 1);
    ssize_t n = ::readlinkat(dfd, place.name.c_str(), target.data(), PATH_MAX);
    if (n < 0) fail(errno);
    std::string link(target.data(), static_cast<size_t>(n));
    path = !link.empty() && link[0] == '/' ? link : Join(directory, link);
  }
  throw ProgramError(ErrorCodeFromErrno(ELOOP));
}

// Clears O_NONBLOCK, which an open used only so as never to wait for a FIFO's peer.
void Block(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    ::close(fd);
    Fail(err);
  }
}

// A link put in place of a checked entry makes an O_NOFOLLOW open fail with ELOOP;
// the path is then followed again, a few times at most.
constexpr int kAttempts = 5;

// A name for the new file beside `base` that no entry has yet; the file is created
// with no rights for others until its bits are set, and listed for removal in `slot`.
int CreateBeside(const Directory& dir, const std::string& base, std::string& temp, int& slot) {
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    temp = "." + base + suffix;
    SignalsHeld held;
    int fd = ::openat(dir.fd(), temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) slot = List(dir.fd(), temp);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The kernel's protected-regular rule: in a world-writable sticky directory a regular
// file that neither the user nor the directory's owner owns is not written, so that a
// file another user planted there neither takes what the user writes nor keeps it
// readable to them.
void RefuseOthersFile(const Place& place) {
  if (!place.exists || !S_ISREG(place.st.st_mode)) return;
  struct stat dir {};
  if (::fstat(place.dir.fd(), &dir) != 0) Fail(errno);
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  if (shared && place.st.st_uid != ::geteuid() && place.st.st_uid != dir.st_uid)
    throw ProgramError(code::kPermissionDenied);
}

// Holds flock on the directory of the file a save replaces; the lock leaves nothing
// behind and goes with the descriptor.
class DirectoryLock : public FileLock {
 public:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  ~DirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

// A save waits this long at most for another one; after that it goes on with only
// the check of what it read to guard it, so a process that holds the lock for ever
// cannot stop the user's save.
constexpr int kLockWaitMs = 2000;

}  // namespace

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
    if (!last) throw ProgramError(code::kPathNotFound, {}, std::strerror(ENOENT));
    path = exact;
  }
  if (path.size() > PATH_MAX)
    throw ProgramError(code::kBadFileName, {}, std::strerror(ENAMETOOLONG));
  return path;
}

std::string DosFileSystem::NameAsFound(const std::string& name) {
  if (IsPrinterPort(name)) return name;
  std::string path;
  try {
    path = Resolve(name);
  } catch (const ProgramError&) {
    return name;  // the open reports it
  }
  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return directory + path.substr(path.rfind('/') + 1);
}

namespace {

// Runs `f`, naming the file `name` in a failure that names none.
template <class F>
decltype(auto) OnFile(const std::string& name, F&& f) {
  try {
    return f();
  } catch (ProgramError& e) {
    e.SetPathIfNone(name);
    throw;
  }
}

// A channel whose failures name its file, for the report at the end of the run.
class NamedInput : public InputChannel {
 public:
  NamedInput(std::unique_ptr<InputChannel> in, std::string name)
      : in_(std::move(in)), name_(std::move(name)) {}
  bool AtEnd() override {
    return OnFile(name_, [&] { return in_->AtEnd(); });
  }
  std::string ReadLine() override {
    return OnFile(name_, [&] { return in_->ReadLine(); });
  }
  LineEnd LastLineEnd() const override { return in_->LastLineEnd(); }
  void Close() override {
    OnFile(name_, [&] { in_->Close(); });
  }

 private:
  std::unique_ptr<InputChannel> in_;
  std::string name_;
};

class NamedOutput : public OutputChannel {
 public:
  NamedOutput(std::unique_ptr<OutputChannel> out, std::string name)
      : out_(std::move(out)), name_(std::move(name)) {}
  void Write(std::string_view bytes) override {
    OnFile(name_, [&] { out_->Write(bytes); });
  }
  void Close() override {
    OnFile(name_, [&] { out_->Close(); });
  }

 private:
  std::unique_ptr<OutputChannel> out_;
  std::string name_;
};

std::unique_ptr<InputChannel> OpenResolvedInput(const std::string& path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Place place = FollowLastPart(path, false);
    if (!place.exists) Fail(ENOENT);
    // FIFOs, devices, sockets and directories are never opened: a FIFO would wait
    // for a writer, a device could give bytes without end.
    if (!S_ISREG(place.st.st_mode)) NotARegularFile(place.st.st_mode);
    int fd = ::openat(place.dir.fd(), place.name.c_str(),
                      O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP) continue;
      if (errno == ENXIO) throw ProgramError(code::kPathFileAccess);
      Fail(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw ProgramError(code::kPathFileAccess);
    }
    Block(fd);
    return std::make_unique<FileInput>(fd, st.st_size);
  }
  throw ProgramError(code::kPathFileAccess);
}

}  // namespace

std::unique_ptr<InputChannel> DosFileSystem::OpenInput(const std::string& name) {
  return OnFile(name, [&]() -> std::unique_ptr<InputChannel> {
    return std::make_unique<NamedInput>(OpenResolvedInput(Resolve(name)), name);
  });
}

std::unique_ptr<OutputChannel> DosFileSystem::OpenOutput(const std::string& name, OutputMode mode) {
  if (IsPrinterPort(name)) {
    if (!openPort_) throw ProgramError(code::kDeviceFault, DeviceNameOf(name));
    return openPort_(name);
  }
  return OnFile(name, [&]() -> std::unique_ptr<OutputChannel> {
    return std::make_unique<NamedOutput>(OpenOutputPath(Resolve(name), mode), name);
  });
}

std::unique_ptr<FileLock> DosFileSystem::LockForSave(const std::string& name) {
  try {
    Place place = FollowLastPart(Resolve(name), true);
    int fd = ::openat(place.dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    for (int waited = 0;; waited += 5) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<DirectoryLock>(fd);
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) break;
      const timespec pause{0, 5'000'000};
      ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
  } catch (const ProgramError&) {
    // The save itself meets the same fault and reports it.
  }
  return nullptr;
}

namespace {

// A new file under a name nothing has: no link of the name is followed, and a name
// taken meanwhile is never replaced.
std::unique_ptr<OutputChannel> OpenNewName(const std::string& path) {
  Place place;
  place.name = LastPartOf(path);
  if (place.name.empty()) throw ProgramError(code::kPathFileAccess);
  int dfd = ::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) FailToCreate(errno);
  place.dir = Directory(dfd);
  if (::fstatat(dfd, place.name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) == 0)
    throw ProgramError(code::kPathFileAccess);
  if (errno != ENOENT) FailToCreate(errno);
  std::string temp;
  int slot = -1;
  int fd = CreateBeside(place.dir, place.name, temp, slot);
  if (fd < 0) FailToCreate(errno);
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return std::make_unique<ReplacingOutput>(fd, std::move(place.dir), temp, place.name, slot, false);
}

}  // namespace

std::unique_ptr<OutputChannel> OpenOutputPath(const std::string& path, OutputMode mode) {
  if (mode == OutputMode::NewName) return OpenNewName(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Place place = FollowLastPart(path, true);
    RefuseOthersFile(place);
    if (place.exists) {
      if (S_ISDIR(place.st.st_mode) || S_ISSOCK(place.st.st_mode))
        NotARegularFile(place.st.st_mode);
      // Opening the old file for writing, without truncating it, tells whether the
      // user may write it; a FIFO without a reader fails at once rather than wait.
      int fd = ::openat(place.dir.fd(), place.name.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ELOOP || errno == ENOENT) continue;
        if (errno == ENXIO) throw ProgramError(code::kPathFileAccess);
        Fail(errno);
      }
      if (::fstat(fd, &place.st) != 0) {
        int err = errno;
        ::close(fd);
        Fail(err);
      }
      if (S_ISDIR(place.st.st_mode)) {
        ::close(fd);
        NotARegularFile(place.st.st_mode);
      }
      if (!S_ISREG(place.st.st_mode)) {
        Block(fd);
        return std::make_unique<FileOutput>(fd);
      }
      ::close(fd);
      RefuseOthersFile(place);  // the file opened, should another have been put there
    }

    std::string temp;
    int slot = -1;
    int fd = CreateBeside(place.dir, place.name, temp, slot);
    if (fd < 0) {
      int err = errno;
      if (mode == OutputMode::Truncate && place.exists && (err == EACCES || err == EPERM)) {
        // A print file in a directory the user may not write is still written, in
        // place, as long as the file itself may be.
        int direct = ::openat(place.dir.fd(), place.name.c_str(),
                              O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (direct < 0) Fail(errno);
        return std::make_unique<FileOutput>(direct);
      }
      FailToCreate(err);
    }
    mode_t bits;
    if (place.exists) {
      bits = place.st.st_mode & 07777;
      if (::fchown(fd, place.st.st_uid, place.st.st_gid) != 0) {
        // Keeping the owner needs privileges; the permission bits are kept regardless.
      }
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      bits = 0666 & ~mask;
    }
    ::fchmod(fd, bits);
    return std::make_unique<ReplacingOutput>(fd, std::move(place.dir), temp, place.name, slot,
                                             true);
  }
  throw ProgramError(code::kPathFileAccess);
}

void RemoveUnfinishedFiles() {
  for (Unfinished& u : gUnfinished)
    if (u.state.load() == kListed) ::unlinkat(u.dir, u.name, 0);
}

namespace {
FileSystem*& attachedFiles() {
  static FileSystem* files = nullptr;
  return files;
}
}  // namespace

void AttachFileSystem(FileSystem* files) {
  attachedFiles() = files;
}

FileSystem& Files() {
  static DosFileSystem real;
  return attachedFiles() ? *attachedFiles() : real;
}

std::unique_ptr<OutputChannel> OpenStandardOutput() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) Fail(errno);
  return std::make_unique<FileOutput>(fd);
}

}  // namespace quamo::runtime
