// The address file survives whatever happens during a save: the process killed at any
// moment, a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "address/AddressFile.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"
#include "support/TestSession.h"

namespace quamo::address {
namespace {

// The exact content expected of a save from NewAddressFile, which has no loaded line ends and so
// uses CR LF.
std::string Bytes(const AddressLines& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

TEST(DataSafety, KilledDuringASaveLeavesTheOldOrTheNewLines) {
  test::TempDir dir;
  AddressLines a{"Jo Sender", "1 Main St", "", "", "Pat", "2 Elm St", "", "ANYTOWN 12345"};
  // Other lengths than in `a`, so a cut or mixed file equals neither version.
  AddressLines b{std::string(40, 'b'), std::string(40, 'c'), "x", "y", "z", "", "", "99999"};
  dir.Write("Q.ADD", Bytes(a));
  // A fixed seed gives the same series of delays in each run, though where the kill lands still
  // depends on scheduling.
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      runtime::DosFileSystem fs(dir.path().string());
      runtime::AttachFileSystem(&fs);
      // The child saves b, a, b and so on without end; only the kill below stops it.
      for (int i = 0;; ++i)
        SaveAddressFile(runtime::Files(), "Q.ADD", NewAddressFile(i % 2 ? a : b));
    }
    usleep(static_cast<useconds_t>(random() % 20000));
    // SIGKILL cannot be caught, so no handler gets to tidy up or finish the save.
    kill(pid, SIGKILL);
    // Once the child is reaped it can no longer write, so the read below sees a settled file.
    waitpid(pid, nullptr, 0);
    std::string now = dir.Read("Q.ADD");
    ASSERT_TRUE(now == Bytes(a) || now == Bytes(b)) << "round " << round << ": " << now.size();
  }
}

// Two processes that read the same file and save at the same moment: one save always
// finds the other's file and keeps it as the backup, so neither edit is lost.
TEST(DataSafety, TwoSavesAtOnceKeepBothEdits) {
  test::TempDir dir;
  const AddressLines original{"Jo", "", "", "", "Pat", "", "", ""};
  const AddressLines edits[2] = {{"first", "", "", "", "", "", "", ""},
                                 {"second", "", "", "", "", "", "", ""}};
  for (int round = 0; round < 60; ++round) {
    dir.Write("Q.ADD", Bytes(original));
    // A backup from the round before would hide a lost edit in this one.
    std::filesystem::remove(dir / "Q.ADD~");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
      children[who] = fork();
      ASSERT_GE(children[who], 0);
      if (children[who] == 0) {
        runtime::DosFileSystem fs(dir.path().string());
        // Loaded before the wait, so both children start from the original and neither has seen
        // the other's edit.
        AddressFile file = LoadAddressFile(fs, "Q.ADD");
        file.lines = edits[who];
        // Each child must close its own copy of the write end: the read below ends only when no
        // process holds one. As this comes after the load, neither child saves before both have
        // loaded.
        close(go[1]);
        char b;
        // Nothing is ever written to the pipe. End of file returns 0 and ends the loop; an
        // interrupted read returns -1 and is tried again.
        while (read(go[0], &b, 1) < 0) {
        }  // both start when the pipe closes
        try {
          SaveAddressFile(fs, "Q.ADD", file);
        } catch (...) {
          _exit(1);
        }
        _exit(0);
      }
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    const std::string now = dir.Read("Q.ADD");
    ASSERT_TRUE(now == Bytes(edits[0]) || now == Bytes(edits[1])) << "round " << round;
    ASSERT_TRUE(dir.Exists("Q.ADD~")) << "round " << round << ": the first save was lost";
    // If "first" lands first, the second save finds it in place of the original, moves it to
    // Q.ADD~ and leaves "second" in Q.ADD. The original in the backup would mean that an edit was
    // overwritten unseen.
    EXPECT_EQ(dir.Read("Q.ADD~"), Bytes(now == Bytes(edits[0]) ? edits[1] : edits[0]))
        << "round " << round;
  }
}

// A small tmpfs of its own, where the machine lets the test mount one.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root); the failing channel covers it";
    mounted_ = true;
  }
  // Also runs after a skipped SetUp, hence the flag. The unmount comes before dir_ is destroyed,
  // and MNT_DETACH lets it succeed even if something in there is still open.
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  test::TempDir dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, SaveFailsWithDiskFullAndTheOldFileStaysWhole) {
  AddressLines old{"Jo Sender", "", "", "", "Pat", "", "", "ANYTOWN 12345"};
  dir_.Write("Q.ADD", Bytes(old));
  {
    // Fill every free block.
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    std::string block(4096, 'f');
    // 64 blocks of 4096 bytes are 256 KiB, four times the size of the mount, so the loop ends at
    // the first failed write. The stream closes with its scope, before the save begins.
    for (int i = 0; i < 64 && filler; ++i) filler.write(block.data(), block.size());
  }
  runtime::DosFileSystem fs(dir_.path().string());
  runtime::AttachFileSystem(&fs);
  AddressLines replacement{std::string(40, 'n'), "", "", "", "", "", "", ""};
  try {
    SaveAddressFile(runtime::Files(), "Q.ADD", NewAddressFile(replacement));
    ADD_FAILURE() << "the save must fail on a full disk";
  } catch (const runtime::FatalError& e) {
    EXPECT_EQ(e.code, runtime::code::kDiskFull);
    EXPECT_EQ(runtime::StandardMessage(e.code), "Disk full");
  }
  // `fs` is local to this test, so its pointer must not stay attached after it.
  runtime::AttachFileSystem(nullptr);
  EXPECT_EQ(dir_.Read("Q.ADD"), Bytes(old));
  // The failed save has to remove its own unfinished file, which would otherwise go on taking up
  // space on the full disk.
  for (auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "Q.ADD" || name == "filler") << "left behind: " << name;
  }
}

}  // namespace
}  // namespace quamo::address
