// Times one envelope PDF made from the program's own PCL job (bar code included), once
// the fonts are loaded: reading the job, setting the text, writing the PDF. Prints the
// median of many runs in ms; with a path as argument also writes the PDF there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "print/PrintJob.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Channels.h"
#include "runtime/Clock.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Step.h"
#include "screen/Devices.h"
#include "shell/ErrorRecovery.h"
#include "shell/ProgramState.h"
#include "support/TestSession.h"

int main(int argc, char** argv) {
  using namespace quamo;
  test::TempDir dir;
  dir.Write("QUAMO.ADD",
            "Jo Sender\r\n1 Main St\r\nSpringfield\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\n"
            "ANYTOWN ST 12345-6789\r\n");
  screen::Console console;
  test::ManualClock clock;
  test::ScriptedKeyboard keys(clock);
  runtime::DosFileSystem files(dir.path().string());
  screen::Attach(&console, &keys, nullptr);
  runtime::AttachClock(&clock);
  runtime::AttachFileSystem(&files);
  runtime::InstallErrorHandler(shell::HandleError);
  shell::PrintSettings& s = shell::Settings();
  s.outputDevice = "QUAMO.PRT";
  s.barcode = "1234567895";
  print::PrintEnvelope();
  const std::string job = dir.Read("QUAMO.PRT");

  std::string pdf = print::pdf::EnvelopePdf(job, 1);  // loads the fonts
  if (argc > 1) std::ofstream(argv[1], std::ios::binary) << pdf;
  std::vector<double> ms;
  for (int i = 0; i < 200; ++i) {
    auto start = std::chrono::steady_clock::now();
    pdf = print::pdf::EnvelopePdf(job, 1);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f\n", ms[ms.size() / 2]);
  return 0;
}
