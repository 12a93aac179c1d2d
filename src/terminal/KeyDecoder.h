#pragma once
// Turns the bytes a terminal sends into the program's keys: one byte (a code-page-437
// character or a control code) or 0 and a PC scan code. Pure: it is fed bytes and
// told when the Esc delay has passed, so it can be tested on byte strings.
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::terminal {

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr int kEscDelayMs = 25;

  struct Binding {
    std::string sequence;  // bytes the terminal sends
    std::string key;       // the program's key
  };

  // Key strings of a terminal description, by capability name ("kcuu1", "kLFT5", ...).
  using KeyStrings = std::map<std::string, std::string>;

  // Decodes the keys of `terminalKeys` and the usual xterm, VT220 and linux console
  // forms; where both name a sequence, the description wins.
  explicit KeyDecoder(const KeyStrings& terminalKeys = {});

  // The key strings of the description of `term`, read from the terminfo database
  // without a terminal. Throws std::runtime_error when there is no such description.
  // (In TerminfoKeys.cpp, the one part that asks curses.)
  static KeyStrings TerminfoKeys(const std::string& term);
  // The key strings of the terminal that curses has set up (after setupterm/newterm).
  static KeyStrings CurrentTerminalKeys();
  // The capability names the decoder looks up in KeyStrings.
  static std::vector<std::string> CapabilityNames();

  void Feed(std::string_view bytes);
  // Takes the next complete key, if there is one.
  bool Next(std::string& key);
  // True while the bytes fed so far end in an unfinished escape sequence, control
  // string or UTF-8 character that more bytes may complete.
  bool Pending() const { return !buffer_.empty() || skip_ != Skip::None; }
  // The Esc delay has passed with no more bytes: a lone ESC becomes Esc, an
  // unfinished sequence or control string is dropped.
  void Expire();

 private:
  void Decode(bool expired);
  // Length of the escape sequence at the start of buffer_ by its syntax; 0 when the
  // buffer ends before the sequence does; -1 when ESC does not start a sequence.
  int SequenceLength() const;

  // Consumes what `skip_` drops from the front of buffer_; false once it needs more.
  void SkipDropped();

  // What is being dropped across reads: the rest of a control sequence longer than
  // any key, or an OSC, DCS, APC, PM or SOS string up to its BEL or ST.
  enum class Skip { None, SequenceTail, String };

  std::vector<Binding> bindings_;
  std::string buffer_;
  Skip skip_ = Skip::None;
  std::deque<std::string> keys_;
};

}  // namespace quamo::terminal
