#pragma once
// What the fuzz targets share: a session on the test seams in a temporary directory.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "support/Seams.h"

namespace quamo::fuzz {

using Session = test::Seams;

[[noreturn]] inline void Broken(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::abort();
}

// True when `bytes` is exactly eight lines, each ended by CR LF, with no CR inside
// (a lone LF is an ordinary character of a line).
inline bool IsEightCrLfLines(const std::string& bytes) {
  int lines = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return false;
      ++lines;
      ++i;
    }
  }
  return lines == 8 && bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
}

inline bool EndsTheJob(const std::string& job) {
  return job.size() >= 4 && job.substr(job.size() - 4) == "\x1b" "E\r\n";
}

}  // namespace quamo::fuzz
