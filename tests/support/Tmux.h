#pragma once
// End-to-end harness: runs a command in a detached tmux session of its own (private
// socket, clean environment, fixed size), types keys into it and reads its screen
// back as a grid of cells with the colours the terminal was given.
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::test {

struct TermCell {
  char32_t ch = U' ';
  int fg = -1;  // palette index the terminal was given (0..255); -1 the default colour
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

// A PC colour (0..15) back from the terminal palette index 0..15 it was sent as.
int PcColour(int paletteIndex);

class TermScreen {
 public:
  TermScreen(int width, int height);
  // Reads the output of `capture-pane -p -e -N`: text with SGR colour sequences.
  static TermScreen Parse(std::string_view captured, int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows and columns from 1.
  const TermCell& At(int row, int column) const;
  // UTF-8 text of `length` cells of a row from `column` (the rest of the row by default).
  std::string Row(int row, int column = 1, int length = -1) const;
  // Every row, joined by line ends.
  std::string Text() const;
  bool Contains(std::string_view utf8) const;

 private:
  TermCell& Mutable(int row, int column);
  int width_, height_;
  std::vector<TermCell> cells_;
};

// capture-pane does not report the background of cells erased to the end of a line
// (EL with a colour), which curses uses on descriptions with "bce" (xterm, linux):
// colour tests run with tmux-256color, screen or screen-256color.
struct TmuxOptions {
  std::vector<std::string> command;  // program and arguments
  int width = 80;
  int height = 25;
  std::string term = "tmux-256color";      // TERM inside the session
  std::string lang = "C.UTF-8";            // LANG inside the session; empty: not set
  std::map<std::string, std::string> env;  // more variables for the program
  std::filesystem::path workdir;           // empty: a fresh temporary directory
};

struct PaneState {
  int cursorColumn = 0;  // from 1
  int cursorRow = 0;     // from 1
  bool cursorVisible = false;
  bool alternateScreen = false;
  int width = 0;
  int height = 0;
};

class Tmux {
 public:
  explicit Tmux(TmuxOptions options);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  const std::filesystem::path& workdir() const { return workdir_; }

  // Types literal text (UTF-8).
  void Type(std::string_view text);
  // Presses named keys: "Enter", "Escape", "Tab", "BSpace", "F1", "Up", "C-Left",
  // "C-Home", "DC", "IC", "PPage", ... After Escape the harness waits out the
  // program's Esc delay, so that Escape is never taken for the start of a sequence.
  void Keys(std::initializer_list<std::string> names);
  void Key(const std::string& name) { Keys({name}); }
  // Sends raw bytes to the program, as a terminal would.
  void Bytes(std::string_view raw);
  void Resize(int width, int height);
  // Sends a signal to the program (not to tmux).
  void Signal(int sig);
  // The program's process id (waits for it to start).
  int Pid();

  TermScreen Capture();
  PaneState State();
  // Records every byte the program sends to the terminal from now on.
  void LogOutput();
  // The bytes recorded since LogOutput() (or since the last ClearOutput()).
  std::string Output() const { return ReadFile("output"); }
  void ClearOutput();
  // Polls the screen every 20 ms until it contains `text` / the predicate holds.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
  bool WaitUntil(const std::function<bool(const TermScreen&)>& holds,
                 std::chrono::milliseconds timeout = kDefaultTimeout);

  // Whether the program has ended, and its exit status as a shell reports it
  // (128 + n for death by signal n).
  bool Exited();
  std::optional<int> ExitStatus();
  bool WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  // `stty -a` of the terminal after the program ended.
  std::string TerminalModesAfterExit();

  // Runs a tmux command against this session's server; its standard output.
  std::string Run(const std::vector<std::string>& args);

  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

 private:
  std::string ReadFile(const std::string& name) const;

  TmuxOptions options_;
  std::filesystem::path dir_;      // socket, configuration and the wrapper's files
  std::filesystem::path workdir_;  // the program's working directory
  bool ownWorkdir_ = false;
  std::string socket_;
  std::vector<std::string> env_;  // of the tmux server and so of the session
  int pid_ = 0;
};

// The screen as text after a line end, for a failure message.
inline std::string Dump(Tmux& t) {
  return "\n" + t.Capture().Text();
}

// Expects the terminal as the shell had it once the program has ended: the normal
// screen, a visible cursor, and line editing, echo, signal keys and flow control on.
void ExpectTerminalGivenBack(Tmux& t);

// Whether process `pid` has ended (a zombie counts as ended).
bool ProcessGone(int pid);

}  // namespace quamo::test
