#include "shell/PrinterWiring.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "print/Envelopes.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Errors.h"
#include "runtime/Timer.h"
#include "screen/Platform.h"

namespace quamo::shell {

std::string TypeAheadKeyboard::Read(int timeoutMs) {
  if (!kept_.empty()) {
    std::string key = kept_.front();
    kept_.pop_front();
    return key;
  }
  return keys_.Read(timeoutMs);
}

void TypeAheadKeyboard::WaitKeeping(int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    runtime::ServiceTimer();
    screen::Present();
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    left = std::max(left, 0LL);
    double untilTimer = runtime::SecondsUntilTimer();
    if (untilTimer >= 0)
      left = std::min(left, std::max(1LL, static_cast<long long>(std::ceil(untilTimer * 1000))));
    std::string key = keys_.Read(static_cast<int>(left));
    if (!key.empty()) kept_.push_back(key);
    if (Clock::now() >= end) return;
  }
}

namespace {

class KeyKeepingOutput : public runtime::OutputChannel {
 public:
  KeyKeepingOutput(std::unique_ptr<runtime::OutputChannel> out, TypeAheadKeyboard& keys)
      : out_(std::move(out)), keys_(keys) {}
  void Write(std::string_view bytes) override { out_->Write(bytes); }
  void Close() override {
    try {
      out_->Close();
    } catch (const runtime::ProgramError&) {
      keys_.Discard();
      throw;
    }
  }

 private:
  std::unique_ptr<runtime::OutputChannel> out_;
  TypeAheadKeyboard& keys_;
};

}  // namespace

std::unique_ptr<runtime::OutputChannel> OpenProgramPort(const printers::PortSetup& setup,
                                                        const printers::PrinterServices& services,
                                                        TypeAheadKeyboard& keys) {
  return std::make_unique<KeyKeepingOutput>(printers::OpenPort(setup, services), keys);
}

printers::PrinterServices PdfServices(int16_t envelopeType) {
  const print::Envelope& envelope = print::EnvelopeOf(envelopeType);
  printers::PrinterServices s;
  s.renderPdf = [&envelope](std::string_view job, int pages) {
    return print::pdf::EnvelopePdf(job, pages, envelope);
  };
  // The envelope itself, whatever page the PCL job selects for it.
  s.mediaOf = [&envelope](std::string_view job) {
    return printers::JobMedia{print::MediaNameOf(envelope), print::pdf::PageOfJob(job).copies};
  };
  return s;
}

printers::PrinterServices ProgramPrinterServices(TypeAheadKeyboard& keys,
                                                 printers::PrinterProblems& problems,
                                                 int16_t envelopeType) {
  printers::PrinterServices s = PdfServices(envelopeType);
  s.wait = [&keys](int milliseconds) { keys.WaitKeeping(milliseconds); };
  s.problems = &problems;
  return s;
}

}  // namespace quamo::shell
