#include "runtime/Step.h"

namespace quamo::runtime {

namespace {
ErrorHandler& handler() {
  static ErrorHandler h;
  return h;
}
bool& running() {
  static bool r = false;
  return r;
}
}  // namespace

void InstallErrorHandler(ErrorHandler h) { handler() = std::move(h); }

void Recover(const ProgramError& error, const char* module, const char* place) {
  if (!handler() || running()) throw FatalError{error.code(), module, place, error.device()};
  running() = true;
  struct Done {
    ~Done() { running() = false; }
  } done;
  if (handler()(error) == Recovery::Fatal)
    throw FatalError{error.code(), module, place, error.device()};
}

}  // namespace quamo::runtime
