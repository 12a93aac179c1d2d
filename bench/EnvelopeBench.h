#pragma once
// What the benchmarks share: the program on a fresh console, a manual clock and the
// real file system in a temporary directory that holds one address file, set to print
// the envelope with its bar code to QUAMO.PRT; and the median of timed runs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "print/PrintSettings.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Step.h"
#include "screen/Platform.h"
#include "shell/ErrorRecovery.h"
#include "shell/Program.h"
#include "support/Seams.h"

namespace quamo::bench {

struct EnvelopeBench {
  EnvelopeBench() {
    dir.Write("QUAMO.ADD",
              "Jo Sender\r\n1 Main St\r\nSpringfield\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n"
              "ANYTOWN ST 12345-6789\r\n");
    screen::AttachPlatform({.console = &console,
                            .keyboard = &keys,
                            .display = nullptr,
                            .clock = &clock,
                            .files = &files});
    runtime::InstallErrorHandler(shell::HandlerFor(program));
    settings().outputDevice = "QUAMO.PRT";
    settings().barcode = "1234567895";
  }
  print::PrintSettings& settings() { return program.settings; }

  test::TempDir dir;
  screen::Console console;
  test::ManualClock clock;
  test::ScriptedKeyboard keys{clock};
  runtime::DosFileSystem files{dir.path().string()};
  shell::Program program;
};

// The median time of `runs` calls of `body`, in milliseconds.
inline double MedianMs(int runs, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace quamo::bench
