/*
 * Keeps the one error handler and turns a failure into either a return, which means retry, or a
 * FatalError. A failure raised while the handler runs is fatal at once, so the handler is never
 * nested.
 */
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
FatalError FatalOf(const ProgramError& error, const char* module, const char* place) {
  return {error.code(), module, place, error.device(), error.path(), error.detail()};
}
}  // namespace

void InstallErrorHandler(ErrorHandler h) {
  handler() = std::move(h);
}

void Recover(const ProgramError& error, const char* module, const char* place) {
  if (!handler() || running()) throw FatalOf(error, module, place);
  running() = true;
  // Clears the flag also when the handler leaves by an exception.
  struct Done {
    ~Done() { running() = false; }
  } done;
  if (handler()(error) == Recovery::Fatal) throw FatalOf(error, module, place);
}

}  // namespace quamo::runtime
