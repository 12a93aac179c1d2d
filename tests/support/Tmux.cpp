/*
 * Drives a program inside a tmux server of its own by running the tmux client as a child process
 * for each action, and turns the captured text into a grid of cells. The constructor starts the
 * command under a shell wrapper; after that the two sides meet in files in dir_, where the wrapper
 * leaves the pid, the terminal modes and the exit status and the methods here look for them. Input
 * goes out through Run, and the screen comes back through State, Capture and TermScreen::Parse, on
 * which the waits are built.
 */
#include "support/Tmux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "runtime/Cp437.h"

namespace quamo::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each round of WaitUntil also runs tmux twice, so polls of the screen lie further apart than
// this.
constexpr auto kPollInterval = 20ms;
// Longer than the program's Esc delay, so that Escape stands alone.
constexpr auto kAfterEscape = 80ms;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads to the end of the stream; an error other than an interrupted read ends it too, with what
// came so far. A pipe ends only when every copy of its write end is closed, so the parent must
// close its own copies first.
std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
      s.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return s;
  }
}

// Runs argv with exactly `env`, no standard input, and collects both outputs.
Result RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int out[2], err[2];
  // Close-on-exec leaves the child only the copies that dup2 puts on 1 and 2, since dup2 does not
  // pass the flag on.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // Both arrays point into the strings of argv and env and are complete before the fork, so the
  // child only makes system calls until it becomes the new program.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Read the error output on the side so that neither pipe can fill up.
  std::string errText;
  std::thread errReader([&] { errText = ReadAll(err[0]); });
  Result r;
  r.out = ReadAll(out[0]);
  // The thread writes errText, so it must have finished before the text is moved out.
  errReader.join();
  r.err = std::move(errText);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Folds both ways of ending into one number as a shell does: exit 3 gives 3, death by signal 9
  // gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

fs::path MakeTempDir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the path of the
  // new directory.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// The vt100 line-drawing set, should a capture show it as such.
char32_t LineDrawing(char c) {
  switch (c) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    default:
      return static_cast<char32_t>(static_cast<unsigned char>(c));
  }
}

// Applies one colour sequence to the pen, its parameters from left to right. What they don't
// mention stays as it was: "1;31" adds bold and foreground 1 and leaves the background alone.
void ApplySgr(const std::string& params, TermCell& pen) {
  std::vector<int> p;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  // A sequence without parameters means the same as 0, a full reset.
  if (p.empty()) p.push_back(0);
  for (size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      pen = TermCell{};
    } else if (v == 1) {
      pen.bold = true;
    } else if (v == 4) {
      pen.underline = true;
    } else if (v == 5) {
      pen.blink = true;
    } else if (v == 7) {
      pen.reverse = true;
    } else if (v == 22) {
      pen.bold = false;
    } else if (v == 24) {
      pen.underline = false;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v == 27) {
      pen.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen.fg = v - 30;
    } else if (v == 39) {
      pen.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen.bg = v - 40;
    } else if (v == 49) {
      pen.bg = -1;
    } else if (v >= 90 && v <= 97) {
      // The bright colours follow the eight normal ones in the palette: 91 becomes 9.
      pen.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      pen.bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      // Extended colours take several parameters, which must be skipped together: in 38;5;208 the
      // 5 would otherwise turn on blinking. A form not known here leaves the default colour.
      int colour = -1;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        colour = p[i + 2];
        i += 2;
      } else if (p[i + 1] == 2 && i + 4 < p.size()) {
        // The bit above the 24 colour bits keeps direct colours apart from palette indexes: 255,
        // 0, 0 becomes 0x1FF0000, which PcColour answers with -1.
        colour = 0x1000000 | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];  // direct colour
        i += 4;
      }
      (v == 38 ? pen.fg : pen.bg) = colour;
    }
  }
}

}  // namespace

int PcColour(int paletteIndex) {
  // The terminal's palette has red in bit 0 and blue in bit 2, the PC the other way round, so the
  // table swaps these bits. Bit 3, the intensity, is kept: 9 (bright red) becomes 8 | 4 = 12.
  static constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (paletteIndex < 0 || paletteIndex > 15) return -1;
  return (paletteIndex & 8) | kSwap[paletteIndex & 7];
}

// --- the captured screen -----------------------------------------------------

TermScreen::TermScreen(int width, int height)
    : width_(width), height_(height), cells_(static_cast<size_t>(width * height)) {}

// Checks no range; Parse, which starts at 1 and only counts up, tests the upper bounds before
// calling.
TermCell& TermScreen::Mutable(int row, int column) {
  return cells_[static_cast<size_t>((row - 1) * width_ + (column - 1))];
}

const TermCell& TermScreen::At(int row, int column) const {
  if (row < 1 || row > height_ || column < 1 || column > width_)
    throw std::out_of_range("cell outside the screen");
  return cells_[static_cast<size_t>((row - 1) * width_ + (column - 1))];
}

TermScreen TermScreen::Parse(std::string_view s, int width, int height) {
  TermScreen screen(width, height);
  // The pen and the character set last across line ends: a newline moves the position and nothing
  // else.
  TermCell pen;
  bool lineDrawing = false;
  int row = 1, column = 1;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      ++row;
      column = 1;
      ++i;
      continue;
    }
    if (c == 0x1B) {
      if (i + 1 < s.size() && s[i + 1] == '[') {
        size_t j = i + 2;
        // Parameter and intermediate bytes run from 0x20 to 0x3F, and the first byte beyond them
        // ends the sequence. Only 'm' has an effect. A sequence cut off by the end of the text
        // puts i past the end, which stops the loop.
        while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
               static_cast<unsigned char>(s[j]) <= 0x3F)
          ++j;
        if (j < s.size() && s[j] == 'm') ApplySgr(std::string(s.substr(i + 2, j - i - 2)), pen);
        i = j + 1;
      } else if (i + 2 < s.size() && s[i + 1] == '(') {
        lineDrawing = s[i + 2] == '0';
        i += 3;
      } else {
        i += 2;
      }
      continue;
    }
    if (c == 0x0E || c == 0x0F) {  // shift out / in of the line-drawing set
      lineDrawing = c == 0x0E;
      ++i;
      continue;
    }
    char32_t cp = c;
    size_t len = 1;
    // The lead byte gives the length and the top bits, and each following byte adds six more: E2
    // 94 80 goes from 0x02 to 0x94 to 0x2500, '─'. The tests go from the longest form down because
    // each threshold includes those above it.
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (lineDrawing && cp < 0x80) cp = LineDrawing(static_cast<char>(cp));
    // Text beyond the given size is dropped while the position counts on; cells that nothing
    // reaches stay default blanks.
    if (row <= height && column <= width) {
      TermCell& cell = screen.Mutable(row, column);
      // Copying the pen also copies its blank character, so the real one must be set afterwards.
      cell = pen;
      cell.ch = cp;
    }
    ++column;
  }
  return screen;
}

std::string TermScreen::Row(int row, int column, int length) const {
  std::string out;
  // With width 80, column 70 and no length this gives 11 cells. A longer length is cut at the
  // right edge, and a column past the edge gives empty text.
  if (length < 0) length = width_ - column + 1;
  for (int c = column; c < column + length && c <= width_; ++c)
    runtime::cp437::AppendUtf8(out, At(row, c).ch);
  return out;
}

std::string TermScreen::Text() const {
  std::string out;
  for (int r = 1; r <= height_; ++r) {
    out += Row(r);
    out += '\n';
  }
  return out;
}

// Looks at one row at a time, so text that wraps onto the next row is not found.
bool TermScreen::Contains(std::string_view utf8) const {
  for (int r = 1; r <= height_; ++r)
    if (Row(r).find(utf8) != std::string::npos) return true;
  return false;
}

// --- the tmux session ----------------------------------------------------------

Tmux::Tmux(TmuxOptions options) : options_(std::move(options)) {
  // Tested before any directory is made, as the destructor does not run for an object whose
  // constructor throws.
  if (options_.command.empty()) throw std::invalid_argument("no command for tmux");
  dir_ = MakeTempDir("quamo-tmux-");
  if (options_.workdir.empty()) {
    workdir_ = MakeTempDir("quamo-e2e-");
    ownWorkdir_ = true;
  } else {
    workdir_ = options_.workdir;
  }
  socket_ = (dir_ / "sock").string();
  {
    // The block closes the stream, so the settings are on disk before tmux reads them. Without a
    // status line the pane gets all the rows asked for.
    std::ofstream conf(dir_ / "tmux.conf");
    conf << "set -g status off\n"
         << "set -g remain-on-exit on\n"
         << "set -s escape-time 0\n"
         << "set -g history-limit 0\n"
         << "set -g default-terminal \"" << options_.term << "\"\n";
  }
  const char* path = std::getenv("PATH");
  env_ = {std::string("PATH=") + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin"),
          "HOME=" + dir_.string()};
  if (!options_.lang.empty()) env_.push_back("LANG=" + options_.lang);

  // The wrapper notes the program's pid (the inner shell execs it), then the terminal
  // modes the program left behind and its exit status.
  const std::string wrapper =
      // Ctrl+C, Ctrl+\ and Ctrl+Z reach the program's whole process group: the wrapper
      // catches them (which the program does not inherit) so that it lives on to report.
      R"(trap : INT QUIT TSTP; )"
      R"(d=$1; shift; sh -c 'echo $$ > "$0/pid.tmp"; mv "$0/pid.tmp" "$0/pid"; exec "$@"' "$d" "$@"; )"
      R"(s=$?; stty -a > "$d/stty" 2>&1; echo $s > "$d/status.tmp"; mv "$d/status.tmp" "$d/status"; )"
      // The pane stays alive, so that its modes are still the ones the program left.
      R"(exec sleep 2147483647)";
  std::vector<std::string> args = {"new-session", "-d",
                                   "-s",          "q",
                                   "-x",          std::to_string(options_.width),
                                   "-y",          std::to_string(options_.height),
                                   "-c",          workdir_.string(),
                                   "-e",          "TERM=" + options_.term};
  if (!options_.lang.empty()) {
    args.push_back("-e");
    args.push_back("LANG=" + options_.lang);
  }
  for (const auto& [k, v] : options_.env) {
    args.push_back("-e");
    args.push_back(k + "=" + v);
  }
  // After the script, "sh" becomes $0 and dir_ becomes $1, which the script shifts away, so that
  // "$@" is the command itself. Its arguments thus need no quoting.
  for (const std::string& a :
       {std::string("/bin/sh"), std::string("-c"), wrapper, std::string("sh"), dir_.string()})
    args.push_back(a);
  for (const std::string& a : options_.command) args.push_back(a);
  // The configuration is read when the server starts, so Run leaves out -f and needs only the
  // socket.
  std::vector<std::string> argv = {"tmux", "-S", socket_, "-f", (dir_ / "tmux.conf").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  Result r = RunProcess(argv, env_);
  if (r.status != 0) throw std::runtime_error("tmux new-session failed: " + r.err);
}

Tmux::~Tmux() {
  try {
    // The server goes first, since the pane's sleep would otherwise live on and the files be
    // removed under it. Failures are swallowed because a destructor must not throw, and a working
    // directory the caller supplied is left in place.
    RunProcess({"tmux", "-S", socket_, "kill-server"}, env_);
  } catch (...) {
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
  if (ownWorkdir_) fs::remove_all(workdir_, ec);
}

// The arguments must not be empty: the first one names the command in the failure message.
std::string Tmux::Run(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  Result r = RunProcess(argv, env_);
  if (r.status != 0) throw std::runtime_error("tmux " + args.front() + " failed: " + r.err);
  return r.out;
}

void Tmux::Type(std::string_view text) {
  // -l types the text as it is, so "Enter" is five letters and not a key, and -- allows text that
  // starts with a dash.
  Run({"send-keys", "-t", "q", "-l", "--", std::string(text)});
}

// Ordinary keys are gathered into one tmux call. For a, Escape, b the a is sent first, then Escape
// between two pauses, then b, which keeps the order.
void Tmux::Keys(std::initializer_list<std::string> names) {
  std::vector<std::string> batch;
  auto flush = [&] {
    if (batch.empty()) return;
    std::vector<std::string> args = {"send-keys", "-t", "q"};
    args.insert(args.end(), batch.begin(), batch.end());
    Run(args);
    batch.clear();
  };
  for (const std::string& name : names) {
    if (name == "Escape" || name == "Esc" || name == "C-[") {
      flush();
      std::this_thread::sleep_for(kAfterEscape);
      Run({"send-keys", "-t", "q", "Escape"});
      std::this_thread::sleep_for(kAfterEscape);
    } else {
      batch.push_back(name);
    }
  }
  flush();
}

void Tmux::Bytes(std::string_view raw) {
  std::vector<std::string> args = {"send-keys", "-t", "q", "-H"};
  char hex[3];
  for (char c : raw) {
    // The cast keeps a high byte at two digits: a negative char would be widened to an int and
    // print as ffffffe9 instead of e9.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    args.push_back(hex);
  }
  Run(args);
}

void Tmux::Resize(int width, int height) {
  Run({"resize-window", "-t", "q", "-x", std::to_string(width), "-y", std::to_string(height)});
}

// The answer is kept, so later calls return at once, even after the program has ended. An empty
// read means not started yet; the wrapper moves the finished file into place, so a number is never
// read half written.
int Tmux::Pid() {
  if (pid_ > 0) return pid_;
  auto until = std::chrono::steady_clock::now() + kDefaultTimeout;
  while (std::chrono::steady_clock::now() < until) {
    std::string s = ReadFile("pid");
    if (!s.empty()) return pid_ = std::atoi(s.c_str());
    std::this_thread::sleep_for(kPollInterval);
  }
  throw std::runtime_error("the program did not start");
}

void Tmux::Signal(int sig) {
  if (::kill(Pid(), sig) != 0) throw std::runtime_error("kill failed");
}

void Tmux::LogOutput() {
  // Appending matters to ClearOutput: once the file is cut to nothing, cat goes on at the new end
  // and not at its old offset.
  Run({"pipe-pane", "-t", "q", "cat >> '" + (dir_ / "output").string() + "'"});
}

void Tmux::ClearOutput() {
  std::ofstream truncate(dir_ / "output", std::ios::binary | std::ios::trunc);
}

PaneState Tmux::State() {
  std::istringstream in(Run({"display-message", "-p", "-t", "q",
                             "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} "
                             "#{pane_width} #{pane_height}"}));
  PaneState s;
  int visible = 0, alternate = 0;
  in >> s.cursorColumn >> s.cursorRow >> visible >> alternate >> s.width >> s.height;
  // tmux counts the cursor from 0, the cells here from 1.
  ++s.cursorColumn;
  ++s.cursorRow;
  s.cursorVisible = visible != 0;
  s.alternateScreen = alternate != 0;
  return s;
}

// Size and content come from two tmux calls, between which the program runs on. -N keeps trailing
// blanks and -e the colours, both of which Parse needs to fill the cells.
TermScreen Tmux::Capture() {
  PaneState s = State();
  return TermScreen::Parse(Run({"capture-pane", "-p", "-e", "-N", "-t", "q"}), s.width, s.height);
}

bool Tmux::WaitUntil(const std::function<bool(const TermScreen&)>& holds,
                     std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The screen is tested before the clock, so even a timeout of zero gets one look.
    if (holds(Capture())) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool Tmux::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  std::string wanted(text);
  return WaitUntil([&](const TermScreen& s) { return s.Contains(wanted); }, timeout);
}

// A file that does not exist reads as empty text, which Pid takes as a sign to keep waiting.
std::string Tmux::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The wrapper moves the status file into place last, so once it exists the terminal modes are
// complete too.
bool Tmux::Exited() {
  return fs::exists(dir_ / "status");
}

std::optional<int> Tmux::ExitStatus() {
  if (!Exited()) return std::nullopt;
  return std::atoi(ReadFile("status").c_str());
}

bool Tmux::WaitForExit(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!Exited()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::string Tmux::TerminalModesAfterExit() {
  return Exited() ? ReadFile("stty") : std::string();
}

// Call it only after WaitForExit has succeeded: before that the modes are empty text and each flag
// fails.
void ExpectTerminalGivenBack(Tmux& t) {
  PaneState s = t.State();
  EXPECT_FALSE(s.alternateScreen);
  EXPECT_TRUE(s.cursorVisible);
  std::string modes = t.TerminalModesAfterExit();
  std::istringstream in(modes);
  std::set<std::string> on;
  // stty shows a mode that is off with a dash, as in "-echo", so whole words are compared; a
  // search in the text would find "echo" either way.
  for (std::string word; in >> word;) on.insert(word);
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "ixon", "iexten"})
    EXPECT_TRUE(on.count(flag)) << flag << "\n" << modes;
}

bool ProcessGone(int pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return true;
  // The state letter follows the command name, which ends at the last ')'.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  // In "42 (sh) Z 1" the bracket is at 6 and the state at 8. If the process vanishes before its
  // file is read, the text is empty and the answer is false, so a caller should poll.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace quamo::test
