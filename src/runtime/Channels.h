#pragma once
// Sequential files and printer ports. Every failure throws ProgramError with the
// program's error code.
#include <memory>
#include <string>
#include <string_view>

namespace quamo::runtime {

// How a line read from a file ended.
enum class LineEnd {
  None,  // the last line of a file that ends without a line end
  Cr,
  Lf,
  CrLf,
};

class InputChannel {
 public:
  virtual ~InputChannel() = default;
  // True when no line is left. A Ctrl-Z byte is an ordinary character, so that no
  // line after one is lost at the next save; only NUL bytes are passed over.
  virtual bool AtEnd() = 0;
  // The next line: every byte up to CR LF, a lone CR or a lone LF, none of them part
  // of the line; NUL bytes are skipped, also between a CR and its LF; a last line
  // without a line end is still a line. Error 62 at the end.
  virtual std::string ReadLine() = 0;
  // How the line that ReadLine returned last ended; None before the first line.
  virtual LineEnd LastLineEnd() const = 0;
  virtual void Close() = 0;
};

class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  // Writes every byte unchanged, all of them or none counted as done.
  virtual void Write(std::string_view bytes) = 0;
  // Finishes the output; a channel dropped without Close leaves any old file as it was
  // when it was opened for safe replacement.
  virtual void Close() = 0;
  // Withdraws a job that a printer holds but has not printed, where the output can
  // (a job sent by Close); does nothing otherwise. Throws nothing.
  virtual void Cancel() {}
};

// Either way a FIFO or a device is written directly, a directory, a socket or a FIFO
// without a reader is error 75, and a regular file is written beside it and renamed
// over it on Close, so a failed or dropped output leaves the old file whole.
enum class OutputMode {
  Truncate,     // the print file and printer ports; where no new file can be made
                // beside an existing one, that file is emptied and written in place
  SafeReplace,  // the address file: always a new file renamed over the old one
  NewName,      // a numbered backup: a new file put under the name only while nothing
                // has that name (a link, even a dangling one, counts); error 75 otherwise
};

// Held from the moment a save looks at the file on disk until it has replaced it: two
// saves of one file, from this process or another, never overlap.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputChannel> OpenInput(const std::string& name) = 0;
  virtual std::unique_ptr<OutputChannel> OpenOutput(const std::string& name, OutputMode mode) = 0;
  // `name` with its last part spelled as the file it opens is named (a file system
  // that matches names ignoring case), so that a file made beside it can follow that
  // spelling; `name` itself where nothing else is known.
  virtual std::string NameAsFound(const std::string& name) { return name; }
  // The lock for saving `name`; nothing where the files have no such locks.
  virtual std::unique_ptr<FileLock> LockForSave(const std::string& name) {
    (void)name;
    return nullptr;
  }
};

void AttachFileSystem(FileSystem* files);  // nullptr restores the real one
FileSystem& Files();

}  // namespace quamo::runtime
