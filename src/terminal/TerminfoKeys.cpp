// The key strings of terminal descriptions, read through curses' terminfo functions.
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <stdexcept>

#include "terminal/KeyDecoder.h"

namespace quamo::terminal {

KeyDecoder::KeyStrings KeyDecoder::CurrentTerminalKeys() {
  KeyStrings keys;
  for (const std::string& name : CapabilityNames()) {
    const char* s = tigetstr(name.c_str());
    if (s != nullptr && s != reinterpret_cast<const char*>(-1) && *s) keys[name] = s;
  }
  return keys;
}

KeyDecoder::KeyStrings KeyDecoder::TerminfoKeys(const std::string& term) {
  TERMINAL* saved = cur_term;
  // setupterm wants a file descriptor only to ask it for the window size.
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int err = 0;
  int rc = setupterm(term.c_str(), fd >= 0 ? fd : STDERR_FILENO, &err);
  if (fd >= 0) ::close(fd);
  if (rc != OK) {
    if (cur_term != saved) {
      TERMINAL* failed = set_curterm(saved);
      if (failed) del_curterm(failed);
    }
    throw std::runtime_error("no terminal description for TERM=" + term);
  }
  KeyStrings keys = CurrentTerminalKeys();
  TERMINAL* mine = set_curterm(saved);
  if (mine && mine != saved) del_curterm(mine);
  return keys;
}

}  // namespace quamo::terminal
