// The setup read from the process's environment and quamo.conf: a quamo.conf behind a
// directory that cannot be searched is a warning, one that cannot be read an error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "printers/PrinterSetup.h"
#include "support/Seams.h"

namespace quamo::printers {
namespace {

namespace fs = std::filesystem;

// LoadPrinterSetup in a child with `home` as HOME, as a user without any right beyond
// the modes (root drops to nobody there): "E" per error, "W" per warning, each with its
// reason, and LPT1's destination.
std::string LoadAsUser(const fs::path& home) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::alarm(20);  // a read that waits for ever fails the test rather than stop it
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("QUAMO_LPT1");
    PrinterSetup setup = LoadPrinterSetup();
    std::string text;
    for (const SettingError& e : setup.errors) text += "E " + e.where + ": " + e.reason + "\n";
    for (const SettingError& w : setup.warnings) text += "W " + w.where + ": " + w.reason + "\n";
    text += "LPT1 " + setup.lpt1.destination.text + "\n";
    (void)!::write(out[1], text.data(), text.size());
    _exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(PrinterSetup, AQuamoConfThatCannotBeReachedIsAWarningOneThatCannotBeReadAnError) {
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path conf = ".config/quamo/quamo.conf";
  auto write = [&](const fs::path& home) {
    fs::create_directories(home / ".config/quamo");
    std::ofstream(home / conf) << "LPT1 = pdf:/tmp/envelope.pdf\n";
    for (const fs::path& d : {home, home / ".config", home / ".config/quamo"})
      fs::permissions(d, fs::perms(0755));
    fs::permissions(home / conf, fs::perms(0644));
  };

  // Readable: its setting is taken.
  write(dir / "readable");
  EXPECT_EQ(LoadAsUser(dir / "readable"), "LPT1 pdf:/tmp/envelope.pdf\n");

  // HOME itself cannot be searched (sudo or setpriv keeping HOME): a warning, and the
  // defaults.
  write(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::none);
  std::string locked = LoadAsUser(dir / "locked");
  fs::permissions(dir / "locked", fs::perms(0755));
  EXPECT_EQ(locked, "W " + (dir / "locked" / conf).string() +
                        ": cannot be reached (Permission denied on a directory above it); "
                        "going on without it\nLPT1 /dev/lp0, else /dev/usb/lp0, else the CUPS "
                        "default destination\n");

  // The file is there and cannot be read: an error.
  write(dir / "unreadable");
  fs::permissions(dir / "unreadable" / conf, fs::perms::none);
  std::string unreadable = LoadAsUser(dir / "unreadable");
  EXPECT_EQ(unreadable.substr(0, unreadable.find('\n')),
            "E " + (dir / "unreadable" / conf).string() + ": cannot be read: Permission denied");
}

// A quamo.conf that is a FIFO with no writer, a device or a socket is reported at once;
// nothing waits for a writer or reads without end.
TEST(PrinterSetup, AQuamoConfThatIsNoRegularFileIsAnErrorAtOnce) {
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path conf = dir / "home/.config/quamo/quamo.conf";
  fs::create_directories(conf.parent_path());
  for (const fs::path& d : {dir / "home", dir / "home/.config", conf.parent_path()})
    fs::permissions(d, fs::perms(0755));
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(conf.c_str(), 0666), 0); }},
      {"a device", [&] { fs::create_symlink("/dev/zero", conf); }},
      {"a directory", [&] { fs::create_directory(conf); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(conf);
    c.make();
    std::string text = LoadAsUser(dir / "home");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "E " + conf.string() + ": cannot be read: not a regular file");
  }
}

TEST(PrinterSetup, AByteOrderMarkBeforeTheFirstKeyIsSkipped) {
  PrinterSetup setup = ReadPrinterSetup(
      [](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return "/home/ann";
        return std::nullopt;
      },
      std::string("\xEF\xBB\xBFLPT1 = pdf:/tmp/envelope.pdf\n"), "/c/quamo.conf");
  EXPECT_TRUE(setup.errors.empty()) << setup.errors.front().reason;
  EXPECT_EQ(setup.lpt1.destination.text, "pdf:/tmp/envelope.pdf");
}

}  // namespace
}  // namespace quamo::printers
