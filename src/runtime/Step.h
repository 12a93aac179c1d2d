#pragma once
// The restartable step: one platform operation (an open, one line read, one
// printer command with its literal) that the error handler may run again.
#include <functional>
#include <string_view>
#include <utility>

#include "runtime/Channels.h"
#include "runtime/Errors.h"
#include "runtime/Timer.h"

namespace quamo::runtime {

enum class Recovery { Retry, Fatal };

// The program's single error handler. It is given the failure (its code and, for a
// device error, the device name) and returns Retry to run the failed step again,
// Fatal to end with the fatal report, or throws (ProgramEnd) to end otherwise.
using ErrorHandler = std::function<Recovery(const ProgramError& error)>;

void InstallErrorHandler(ErrorHandler handler);

// Hands a failure to the installed handler. Returns when the step is to run again;
// throws FatalError when it is not handled (no handler, handler says so, or the
// failure happened while the handler itself was running).
void Recover(const ProgramError& error, const char* module, const char* place);

// Runs `step` until it succeeds or the handler ends the program. The timer event is
// given its chance before each run, so the on-screen clock moves on between the
// steps of a long job and while the handler waits for the user.
template <class F>
decltype(auto) Step(const char* module, const char* place, F&& step) {
  for (;;) {
    ServiceTimer();
    try {
      return step();
    } catch (const ProgramError& error) {
      Recover(error, module, place);
    }
  }
}

// Writes `bytes` to `out` as one step: after a printer error the piece goes out again
// from its first byte.
inline void Send(OutputChannel& out, const char* module, const char* place,
                 std::string_view bytes) {
  Step(module, place, [&] { out.Write(bytes); });
}

}  // namespace quamo::runtime
