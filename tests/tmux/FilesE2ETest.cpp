// The real binary in tmux on files that are no plain files of the user's: a FIFO or a
// device as the address file, links planted by another user in a shared directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";
const char* const kShortAddresses = "Jo\r\n\r\n\r\n\r\nPat\r\n\r\n\r\nANYTOWN ST 12345\r\n";

// The program in `dir`, its standard error kept in err.txt beside it.
TmuxOptions InDirectory(const TempDir& dir) {
  TmuxOptions o;
  o.command = {"sh", "-c", std::string("exec '") + QUAMO_BINARY + "' 2>../err.txt"};
  o.workdir = dir / "work";
  return o;
}

// The fatal report with `code` and `message` on the screen and on standard error,
// then the end with status 1 after a key.
void ExpectFatalReport(Tmux& t, const TempDir& dir, int code, const std::string& message) {
  ASSERT_TRUE(t.WaitFor("Hit any key to return to system")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains(message + " in module")) << Dump(t);
  t.Key("Enter");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 1);
  std::string err = dir.Read("err.txt");
  EXPECT_NE(err.find("Unrecoverable error --  " + std::to_string(code) + " "), std::string::npos)
      << err;
}

// From the editor to the menu, the print file chosen as the output, one envelope.
void PrintToTheFile(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  for (int i = 0; i < 8; ++i) t.Key("Down");
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  t.Type("o");
  ASSERT_TRUE(t.WaitFor("PRINTER (1) :")) << Dump(t);
  t.Type("3");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && s.Contains("QUAMO.PRT");
  })) << Dump(t);
  t.Type("0");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << Dump(t);
  t.Type(" ");
}

TEST(FilesE2E, AnAddressFileThatIsAFifoOrADeviceIsTheFatalReportAtOnce) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"link to /dev/zero",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir / "work");
    c.make(dir / "work/QUAMO.ADD");
    Tmux t(InDirectory(dir));
    ExpectFatalReport(t, dir, 75, "Path/File access error");
  }
}

// A world-writable sticky directory, as /tmp, to work in.
class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "planting a link owned by another user needs root";
    std::filesystem::create_directory(dir_ / "work");
    std::filesystem::create_directory(dir_ / "victim");
    ASSERT_EQ(::chmod((dir_ / "work").c_str(), 01777), 0);
    dir_.Write("victim/FILE", "precious\n");
  }
  // A link at `name` to the victim's file, owned by the user nobody.
  void Plant(const std::string& name) {
    std::filesystem::path link = dir_ / "work" / name;
    std::filesystem::create_symlink(dir_ / "victim/FILE", link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  }
  TempDir dir_;
};

TEST_F(SharedDirectory, APlantedAddressFileLinkIsPermissionDeniedAndItsTargetUntouched) {
  Plant("QUAMO.ADD");
  Tmux t(InDirectory(dir_));
  ExpectFatalReport(t, dir_, 70, "Permission denied");
  EXPECT_EQ(dir_.Read("victim/FILE"), "precious\n");
}

TEST_F(SharedDirectory, APlantedPrintFileLinkIsPermissionDeniedAndItsTargetUntouched) {
  dir_.Write("work/QUAMO.ADD", kShortAddresses);
  Plant("QUAMO.PRT");
  Tmux t(InDirectory(dir_));
  PrintToTheFile(t);
  ExpectFatalReport(t, dir_, 70, "Permission denied");
  EXPECT_EQ(dir_.Read("victim/FILE"), "precious\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "work/QUAMO.PRT"));
}

TEST(FilesE2E, APrintFileFifoWithoutAReaderIsTheFatalReportAtOnce) {
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  dir.Write("work/QUAMO.ADD", kShortAddresses);
  ASSERT_EQ(::mkfifo((dir / "work/QUAMO.PRT").c_str(), 0666), 0);
  Tmux t(InDirectory(dir));
  PrintToTheFile(t);
  ExpectFatalReport(t, dir, 75, "Path/File access error");
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "work/QUAMO.PRT"));
}

}  // namespace
}  // namespace quamo::test
