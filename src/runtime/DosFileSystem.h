#pragma once
// Files as a DOS program found them, on a case-sensitive file system, and the
// printer ports.
#include <string>

#include "runtime/Channels.h"
#include "runtime/PrinterPorts.h"

namespace quamo::runtime {

class DosFileSystem : public FileSystem {
 public:
  // Relative names are taken from `baseDirectory`; `ports` says where LPT1 and LPT2
  // go (tests give a table of their own).
  explicit DosFileSystem(std::string baseDirectory = ".", PortTable ports = DefaultPortTable());
  // Ports opened by `openPort` (the printer destinations of the user's setup).
  DosFileSystem(std::string baseDirectory, PortOpener openPort);

  std::unique_ptr<InputChannel> OpenInput(const std::string& name) override;
  std::unique_ptr<OutputChannel> OpenOutput(const std::string& name, OutputMode mode) override;

  // The path that `name` stands for: each part of it matched against what exists,
  // the exact spelling first, then ignoring case. A last part that does not exist
  // stays as written, in the directory found. A missing directory is error 76.
  std::string Resolve(const std::string& name) const;

 private:
  std::string base_;
  PortOpener openPort_;
};

}  // namespace quamo::runtime
