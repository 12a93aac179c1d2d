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
  if (!error.device().empty()) SetLastDeviceName(error.device());
  if (!handler() || running()) throw FatalError{error.code(), module, place};
  running() = true;
  struct Done {
    ~Done() { running() = false; }
  } done;
  if (handler()(error.code()) == Recovery::Fatal) throw FatalError{error.code(), module, place};
}

}  // namespace quamo::runtime
