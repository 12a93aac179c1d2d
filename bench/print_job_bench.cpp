// Times one print job written to a real file: the whole PCL job with the bar code,
// from opening the output to closing it. Prints the median of many runs in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "print/PrintJob.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Step.h"
#include "screen/Platform.h"
#include "shell/ErrorRecovery.h"
#include "shell/Program.h"
#include "support/Seams.h"

int main() {
  using namespace quamo;
  test::TempDir dir;
  dir.Write("QUAMO.ADD",
            "Jo Sender\r\n1 Main St\r\nSpringfield\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n"
            "ANYTOWN ST 12345-6789\r\n");
  screen::Console console;
  test::ManualClock clock;
  test::ScriptedKeyboard keys(clock);
  runtime::DosFileSystem files(dir.path().string());
  screen::AttachPlatform({.console = &console,
                          .keyboard = &keys,
                          .display = nullptr,
                          .clock = &clock,
                          .files = &files});
  shell::Program program;
  runtime::InstallErrorHandler(shell::HandlerFor(program));
  print::PrintSettings& s = program.settings;
  s.outputDevice = "QUAMO.PRT";
  s.barcode = "1234567895";
  std::vector<double> ms;
  for (int i = 0; i < 400; ++i) {
    auto start = std::chrono::steady_clock::now();
    print::PrintEnvelope(s);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f\n", ms[ms.size() / 2]);
  return 0;
}
