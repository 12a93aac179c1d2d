#pragma once
// Sequential files and printer ports. Every failure throws ProgramError with the
// program's error code.
#include <memory>
#include <string>
#include <string_view>

namespace quamo::runtime {

class InputChannel {
 public:
  virtual ~InputChannel() = default;
  // True when no line is left. A Ctrl-Z byte is an ordinary character, so that no
  // line after one is lost at the next save; only NUL bytes are passed over.
  virtual bool AtEnd() = 0;
  // The next line: every byte up to CR; an LF right after the CR is consumed;
  // NUL bytes are skipped; a last line without CR is still a line. Error 62 at the end.
  virtual std::string ReadLine() = 0;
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
};

enum class OutputMode {
  Truncate,     // create, or empty an existing file (print file, printer ports)
  SafeReplace,  // write beside it and rename over it on Close (the address file)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputChannel> OpenInput(const std::string& name) = 0;
  virtual std::unique_ptr<OutputChannel> OpenOutput(const std::string& name, OutputMode mode) = 0;
};

void AttachFileSystem(FileSystem* files);  // nullptr restores the real one
FileSystem& Files();

}  // namespace quamo::runtime
