#pragma once
// Files as a DOS program found them, on a case-sensitive file system, and the
// printer ports.
#include <string>

#include "runtime/Channels.h"
#include "runtime/Ports.h"

namespace quamo::runtime {

class DosFileSystem : public FileSystem {
 public:
  // Relative names are taken from `baseDirectory`; LPT1 and LPT2 are opened by
  // `openPort` (the printer destinations of the user's setup); without one a port is
  // a device fault.
  explicit DosFileSystem(std::string baseDirectory = ".", PortOpener openPort = {});

  // Both follow a symbolic link in the last part of the name only as the kernel's
  // protected-symlinks rule would: in a world-writable sticky directory only a link
  // owned by the user or by the directory's owner; any other link there is error 70
  // and nothing is read or written through it.
  // Only a regular file is read: a FIFO, a device, a socket or a directory is error
  // 75 at once, without waiting for a writer or reading bytes without end.
  // Output keeps the kernel's protected-regular rule as well: in such a directory a
  // regular file owned by neither the user nor the directory's owner is error 70.
  std::unique_ptr<InputChannel> OpenInput(const std::string& name) override;
  std::unique_ptr<OutputChannel> OpenOutput(const std::string& name, OutputMode mode) override;
  // flock on the directory that holds the file (after its links), waited for two
  // seconds at most; nothing when the directory cannot be opened or stays locked.
  std::unique_ptr<FileLock> LockForSave(const std::string& name) override;

  // The path that `name` stands for: each part of it matched against what exists,
  // the exact spelling first, then ignoring case. A last part that does not exist
  // stays as written, in the directory found. A missing directory is error 76.
  std::string Resolve(const std::string& name) const;
  // The last part of Resolve(name) in place of the last part of `name`.
  std::string NameAsFound(const std::string& name) override;

 private:
  std::string base_;
  PortOpener openPort_;
};

// Opens `path` for output exactly as written (no matching of case) under the rules of
// DosFileSystem::OpenOutput: links followed only as the protected-symlinks rule
// allows, a FIFO never waited for, a regular file replaced whole on Close.
std::unique_ptr<OutputChannel> OpenOutputPath(const std::string& path, OutputMode mode);

// Standard output as a channel (a copy of descriptor 1: Close leaves the process's own
// standard output open).
std::unique_ptr<OutputChannel> OpenStandardOutput();

// Removes the new files that outputs have not yet moved into place: for a handler of
// a signal that ends the process, so that no hidden partial file stays behind.
// Async-signal-safe.
void RemoveUnfinishedFiles();

}  // namespace quamo::runtime
