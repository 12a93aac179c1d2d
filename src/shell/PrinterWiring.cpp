/*
 * Builds the callbacks through which printer code gets an envelope's PDF, its media and a wait
 * from the rest of the program. ProgramPrinterServices takes the bundle PdfServices makes and adds
 * the wait and the problem record. The callbacks run after the functions that made them have
 * returned, so the file system, keyboard and problem record they refer to must outlive them.
 */
#include "shell/PrinterWiring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "print/Envelopes.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Errors.h"
#include "runtime/Timer.h"
#include "screen/Platform.h"

namespace quamo::shell {

void WaitDroppingKeys(screen::Keyboard& keys, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    runtime::ServiceTimer();
    screen::Present();
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    left = std::max(left, 0LL);
    double untilTimer = runtime::SecondsUntilTimer();
    // Sleeps no longer than the next timer event: with 2000 ms left and the timer due in 0.25 s,
    // Read gets 250. The floor of 1 ms keeps a timer that is already due from turning the loop
    // into a busy one; a negative value sets no cap.
    if (untilTimer >= 0)
      left = std::min(left, std::max(1LL, static_cast<long long>(std::ceil(untilTimer * 1000))));
    keys.Read(static_cast<int>(left));
    if (Clock::now() >= end) return;
  }
}

print::PositionShift ShiftOf(const printers::PortSetup& setup) {
  return {setup.shift.right, setup.shift.down, setup.shift.text};
}

JobLines AddressFileLines(runtime::FileSystem& files, const std::string& addressFileName) {
  return [&files, addressFileName] {
    std::optional<runtime::TextFile> file = runtime::ReadTextFileQuietly(files, addressFileName);
    return file ? std::move(file->lines) : std::vector<runtime::TextLine>{};
  };
}

printers::JobMedia EnvelopeMedia(const print::Envelope& envelope) {
  printers::JobMedia media;
  media.pwgMediaName = print::MediaNameOf(envelope);
  constexpr double kHmmPerInch = 2540;
  // Height goes to x and width to y, so a 9.5 inch width becomes a yHmm of 24130.
  media.xHmm = static_cast<int>(std::lround(envelope.heightIn * kHmmPerInch));
  media.yHmm = static_cast<int>(std::lround(envelope.widthIn * kHmmPerInch));
  media.name = envelope.name;
  const bool card = envelope.type == 6;
  media.description =
      std::string(envelope.name) + (card ? "" : " envelope") + " (" + envelope.sizeText + ")";
  media.mediaType = card ? "cardstock" : "envelope";
  return media;
}

std::vector<printers::JobMedia> EveryEnvelopeMedia() {
  std::vector<printers::JobMedia> all;
  for (const print::Envelope& e : print::Envelopes()) all.push_back(EnvelopeMedia(e));
  return all;
}

printers::PrinterServices PdfServices(int16_t envelopeType, JobLines lines) {
  const print::Envelope& envelope = print::EnvelopeOf(envelopeType);
  printers::PrinterServices s;
  // The lines are fetched anew at each rendering, not when the services are built; an empty
  // JobLines counts as no lines.
  s.renderPdf = [&envelope, lines = std::move(lines)](std::string_view job, int pages) {
    return print::pdf::EnvelopePdf(job, pages, envelope,
                                   lines ? lines() : std::vector<runtime::TextLine>{});
  };
  // The envelope itself, whatever page the PCL job selects for it.
  s.mediaOf = [&envelope](std::string_view job) {
    printers::JobMedia media = EnvelopeMedia(envelope);
    // The copy count comes from the job's own bytes, not from the settings.
    media.copies = print::pdf::PageOfJob(job).copies;
    return media;
  };

  return s;
}

printers::PrinterServices ProgramPrinterServices(screen::Keyboard& keys,
                                                 printers::PrinterProblems& problems,
                                                 int16_t envelopeType, JobLines lines) {
  printers::PrinterServices s = PdfServices(envelopeType, std::move(lines));
  s.wait = [&keys](int milliseconds) { WaitDroppingKeys(keys, milliseconds); };
  s.problems = &problems;
  return s;
}

}  // namespace quamo::shell
