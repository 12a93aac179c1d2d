/*
 * Lets a test drive the program without a person at the keyboard, a real clock or a disk that
 * really fails. The test queues keys, waits and callbacks, and each keyboard read consumes them
 * from the front; a wait moves the shared manual clock, so time and input advance together. File
 * channels are wrapped so that planned failures are consulted before bytes reach the real file
 * system, and written bytes are also kept in memory. The platform gets plain pointers to all these
 * objects, so they have to stay alive while attached.
 */
#include "support/Seams.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/Errors.h"
#include "printers/PrinterPorts.h"
#include "runtime/Step.h"
#include "runtime/Timer.h"
#include "screen/Platform.h"

namespace quamo::test {

void ManualClock::Advance(double seconds) {
  now_ += seconds;
  while (now_ >= runtime::kSecondsPerDay) now_ -= runtime::kSecondsPerDay;
}

std::string ScriptedKeyboard::Read(int timeoutMs) {
  while (!items_.empty() && items_.front().action) {
    auto action = std::move(items_.front().action);
    // Removed before it runs, so the action sees a script without itself and may queue more items,
    // which go to the end.
    items_.pop_front();
    action();
  }
  if (items_.empty()) {
    if (onEmpty) return onEmpty();
    throw ScriptEnded{};
  }
  Item& next = items_.front();
  if (next.wait > 0) {
    // A wait is used up in slices of the caller's timeout: Wait(2) read with 500 ms takes four
    // reads, each moving the clock 0.5 s and returning no key. A negative timeout means no limit
    // and takes the whole wait at once; a timeout of 0 moves nothing.
    double step = timeoutMs < 0 ? next.wait : std::min(next.wait, timeoutMs / 1000.0);
    clock_.Advance(step);
    next.wait -= step;
    // Repeated subtraction leaves rounding dust: 1.0 less ten times 0.1 is about 1e-16, which
    // would otherwise cost one more empty read.
    if (next.wait <= 1e-9) items_.pop_front();
    return {};
  }
  std::string key = next.key;
  items_.pop_front();
  return key;
}

ScriptedKeyboard& ScriptedKeyboard::Key(const std::string& key) {
  items_.push_back({key, 0, nullptr});
  return *this;
}
ScriptedKeyboard& ScriptedKeyboard::Type(const std::string& characters) {
  for (char c : characters) Key(std::string(1, c));
  return *this;
}
ScriptedKeyboard& ScriptedKeyboard::Extended(int scanCode) {
  return Key(screen::ExtendedKey(scanCode));
}
ScriptedKeyboard& ScriptedKeyboard::Wait(double seconds) {
  items_.push_back({{}, seconds, nullptr});
  return *this;
}
ScriptedKeyboard& ScriptedKeyboard::Then(std::function<void()> action) {
  items_.push_back({{}, 0, std::move(action)});
  return *this;
}

std::string ScriptedKeyboard::Left() const {
  std::string left;
  for (const Item& item : items_) {
    if (!left.empty()) left += ", ";
    if (item.action) {
      left += "check";
    } else if (item.wait > 0) {
      left += "wait " + std::to_string(item.wait) + " s";
    } else if (item.key.size() == 2 && item.key[0] == '\0') {
      left += "extended key " + std::to_string(static_cast<unsigned char>(item.key[1]));
    } else {
      left += "key \"";
      // Unsigned, because a negative char passed to %X would be widened and print as eight digits
      // instead of two.
      for (unsigned char c : item.key) {
        if (c >= 32 && c < 127) {
          left += static_cast<char>(c);
        } else {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02X", c);
          left += code;
        }
      }
      left += '"';
    }
  }
  return left;
}

// Counts down the first planned failure that fits. With skip 1 and times 2, the first matching
// operation passes, the second and third throw, and the fourth passes again.
void FailingFileSystem::Check(Op op, const std::string& name) {
  for (Failure& f : failures_) {
    if (f.op != op || f.times <= 0) continue;
    if (!f.nameContains.empty() && name.find(f.nameContains) == std::string::npos) continue;
    if (f.skip > 0) {
      --f.skip;
      // Later entries still get to see this operation; once an entry throws, those after it are
      // not counted down.
      continue;
    }
    --f.times;
    ++failed_;
    throw runtime::ProgramError(f.code, f.device);
  }
}

// Checks for a planned failure before each line is read; the end test and closing go straight to
// the wrapped channel.
class FailingInput : public runtime::InputChannel {
 public:
  FailingInput(FailingFileSystem& fs, std::string name, std::unique_ptr<runtime::InputChannel> in)
      : fs_(fs), name_(std::move(name)), in_(std::move(in)) {}
  bool AtEnd() override { return in_->AtEnd(); }
  std::string ReadLine() override {
    fs_.Check(FailingFileSystem::Op::Read, name_);
    return in_->ReadLine();
  }
  runtime::LineEnd LastLineEnd() const override { return in_->LastLineEnd(); }
  void Close() override { in_->Close(); }

 private:
  FailingFileSystem& fs_;
  std::string name_;
  std::unique_ptr<runtime::InputChannel> in_;
};

// Records what was written, and passes it on when there is a real channel; for a printer port out_
// is null.
class FailingOutput : public runtime::OutputChannel {
 public:
  FailingOutput(FailingFileSystem& fs, std::string name,
                std::unique_ptr<runtime::OutputChannel> out, size_t slot)
      : fs_(fs), name_(std::move(name)), out_(std::move(out)), slot_(slot) {}
  void Write(std::string_view bytes) override {
    fs_.Check(FailingFileSystem::Op::Write, name_);
    if (out_) out_->Write(bytes);
    // Reached only when neither the check nor the real write threw, so a failed write leaves no
    // bytes in the record. The slot is an index because written_ may move its elements when
    // another output is opened.
    fs_.written_[slot_].second.append(bytes);
  }
  void Close() override {
    fs_.Check(FailingFileSystem::Op::Close, name_);
    if (out_) out_->Close();
  }

 private:
  FailingFileSystem& fs_;
  std::string name_;
  std::unique_ptr<runtime::OutputChannel> out_;
  size_t slot_;
};

std::unique_ptr<runtime::InputChannel> FailingFileSystem::OpenInput(const std::string& name) {
  Check(Op::OpenInput, name);
  return std::make_unique<FailingInput>(*this, name, real_.OpenInput(name));
}

std::unique_ptr<runtime::OutputChannel> FailingFileSystem::OpenOutput(const std::string& name,
                                                                      runtime::OutputMode mode) {
  Check(Op::OpenOutput, name);
  // Printer ports have no device here: their bytes are only recorded.
  std::unique_ptr<runtime::OutputChannel> out;
  if (!runtime::IsPrinterPort(name)) out = real_.OpenOutput(name, mode);
  // Each open gets an entry of its own, even for a name used before; an open that failed above
  // leaves none.
  written_.emplace_back(name, std::string{});
  return std::make_unique<FailingOutput>(*this, name, std::move(out), written_.size() - 1);
}

// Joins the bytes in the order the outputs were opened, not in the order of the writes when two
// were open at once.
std::string FailingFileSystem::Written(const std::string& part) const {
  std::string all;
  for (const auto& [name, bytes] : written_)
    if (name.find(part) != std::string::npos) all += bytes;
  return all;
}

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "quamo-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a zero
  // byte.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Errors are collected here and ignored, since a destructor must not throw.
  std::error_code ec;
  // Directories a test made read-only must be writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

// A missing file reads as an empty string; Exists tells the two apart.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / name);
}

void Seams::Attach(screen::Display* display) {
  screen::AttachPlatform({.console = &console,
                          .keyboard = &keys,
                          .display = display,
                          .clock = &clock,
                          .files = &files});
}

Seams::Seams() {
  Attach(nullptr);
  runtime::TimerOff();
  runtime::InstallErrorHandler(nullptr);
}

// Runs before the members are destroyed, so the platform drops its pointers while the objects
// still exist.
Seams::~Seams() {
  runtime::TimerOff();
  runtime::InstallErrorHandler(nullptr);
  screen::AttachPlatform({});
}

}  // namespace quamo::test
