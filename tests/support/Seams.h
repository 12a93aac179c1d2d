#pragma once
// Test seams: a scripted keyboard, a clock that moves only while the program waits,
// a file system in a temporary directory that fails on demand, and the platform
// record that attaches them all with a fresh console. No test framework: the
// screen pictures and the fuzz targets use them too.
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Channels.h"
#include "runtime/Clock.h"
#include "runtime/DosFileSystem.h"
#include "screen/Console.h"
#include "screen/Display.h"
#include "screen/Keyboard.h"
#include "shell/Program.h"

namespace quamo::test {

// Ends a scenario when the script has no key left for a program that wants one.
struct ScriptEnded {};

class ManualClock : public runtime::Clock {
 public:
  explicit ManualClock(double secondsSinceMidnight = 36000.0) : now_(secondsSinceMidnight) {}
  runtime::TimeOfDay Now() override { return runtime::TickTimeOfDay(now_); }
  void Sleep(double seconds) override { Advance(seconds); }
  void Advance(double seconds);
  void Set(double secondsSinceMidnight) { now_ = secondsSinceMidnight; }
  double Seconds() const { return now_; }

 private:
  double now_;
};

// Keys and waits, in order. A wait lets the clock run for that many seconds while the
// program waits for a key.
class ScriptedKeyboard : public screen::Keyboard {
 public:
  explicit ScriptedKeyboard(ManualClock& clock) : clock_(clock) {}
  std::string Read(int timeoutMs) override;

  ScriptedKeyboard& Key(const std::string& key);          // one key as the program sees it
  ScriptedKeyboard& Type(const std::string& characters);  // one key per byte
  ScriptedKeyboard& Extended(int scanCode);
  ScriptedKeyboard& Wait(double seconds);
  // Runs `action` when the program asks for the next key after this point.
  ScriptedKeyboard& Then(std::function<void()> action);
  bool Empty() const { return items_.empty(); }
  // What is left of the script, in order ("key \"x\", extended key 59, check, wait 2.000000
  // s"); empty when used up.
  std::string Left() const;
  // Called when the script is used up; by default throws ScriptEnded.
  std::function<std::string()> onEmpty;

 private:
  struct Item {
    std::string key;
    double wait = 0;
    std::function<void()> action;
  };
  ManualClock& clock_;
  std::deque<Item> items_;
};

// Wraps another file system and makes chosen operations fail with a chosen code.
class FailingFileSystem : public runtime::FileSystem {
 public:
  explicit FailingFileSystem(runtime::FileSystem& real) : real_(real) {}

  enum class Op { OpenInput, OpenOutput, Write, Close, Read };
  struct Failure {
    Op op;
    std::string nameContains;  // empty: any name
    int code;
    std::string device;  // device name for the error, if any
    int times = 1;       // how many matching operations fail (then they succeed)
    int skip = 0;        // matching operations that succeed before the first failure
  };
  void FailOn(Failure failure) { failures_.push_back(std::move(failure)); }
  // Throws when an operation on `name` is to fail.
  void Check(Op op, const std::string& name);
  int Failed() const { return failed_; }

  std::unique_ptr<runtime::InputChannel> OpenInput(const std::string& name) override;
  std::unique_ptr<runtime::OutputChannel> OpenOutput(const std::string& name,
                                                     runtime::OutputMode mode) override;
  std::string NameAsFound(const std::string& name) override { return real_.NameAsFound(name); }
  std::unique_ptr<runtime::FileLock> LockForSave(const std::string& name) override {
    return real_.LockForSave(name);
  }
  // Every byte written to outputs whose name contains `part`, across all opens.
  std::string Written(const std::string& part) const;

 private:
  friend class FailingInput;
  friend class FailingOutput;
  runtime::FileSystem& real_;
  std::vector<Failure> failures_;
  std::vector<std::pair<std::string, std::string>> written_;
  int failed_ = 0;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A fresh console, a scripted keyboard, a manual clock and a file system rooted in a
// temporary directory, attached as the platform for as long as the object lives; the
// timer and the error handler start anew, and `program` is the run's fresh record.
struct Seams {
  Seams();
  ~Seams();
  Seams(const Seams&) = delete;
  Seams& operator=(const Seams&) = delete;
  // Attaches the seams as the platform again, with `display` showing the console.
  void Attach(screen::Display* display);

  screen::Console console;
  ManualClock clock;
  ScriptedKeyboard keys{clock};
  TempDir dir;
  runtime::DosFileSystem realFiles{dir.path().string()};
  FailingFileSystem files{realFiles};
  shell::Program program;
};

}  // namespace quamo::test
