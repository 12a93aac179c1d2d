/*
 * Runs the DOS-style file layer against real directories and devices: it finds names whatever
 * their case, turns system errors into numbered program codes and replaces a file only when the
 * save is complete. Most tests lay out a temporary directory, work on it through a DosFileSystem
 * rooted there and then look at the disk directly. CodeOf turns the error a call throws into a
 * number to compare. The last two tests check the tables of codes and messages without touching a
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "support/TestSession.h"

namespace quamo::runtime {
namespace {

using test::CodeOf;

TEST(DosFileSystem, NamesAreFoundIgnoringCaseExactFirst) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Mail" / "old");
  dir.Write("Mail/home.add", "h");
  dir.Write("Mail/HOME.ADD", "H");
  dir.Write("Mail/carloan.add", "c");
  DosFileSystem fs(dir.path().string());
  // Two files differ only in case here, so the exact spelling has to win. carloan.add has no rival
  // and is found by ignoring case.
  EXPECT_EQ(fs.Resolve("MAIL/HOME.ADD"), (dir / "Mail/HOME.ADD").string());
  EXPECT_EQ(fs.Resolve("MAIL/CARLOAN.ADD"), (dir / "Mail/carloan.add").string());
  // The directories take their spelling from the disk, while a last part that does not exist yet
  // stays as typed.
  EXPECT_EQ(fs.Resolve("MAIL/OLD/NEW.ADD"), (dir / "Mail/old/NEW.ADD").string());
  std::string absolute = (dir / "Mail").string();
  EXPECT_EQ(fs.Resolve(absolute + "/CARLOAN.ADD"), absolute + "/carloan.add");
  EXPECT_EQ(CodeOf([&] { fs.Resolve("NOWHERE/X.ADD"); }), code::kPathNotFound);
}

TEST(DosFileSystem, OpenErrorsBecomeProgramCodes) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "SUB");
  DosFileSystem fs(dir.path().string());
  EXPECT_EQ(CodeOf([&] { fs.OpenInput("MISSING.ADD"); }), code::kFileNotFound);
  // A missing directory must be told apart from a missing file, although the system reports ENOENT
  // for both.
  EXPECT_EQ(CodeOf([&] { fs.OpenInput("GONE/X.ADD"); }), code::kPathNotFound);
  EXPECT_EQ(CodeOf([&] { fs.OpenInput("SUB"); }), code::kPathFileAccess);
  EXPECT_EQ(CodeOf([&] { fs.OpenOutput("SUB", OutputMode::Truncate); }), code::kPathFileAccess);
  EXPECT_EQ(CodeOf([&] { fs.OpenOutput("SUB", OutputMode::SafeReplace); }), code::kPathFileAccess);
  // 300 characters are more than the 255 bytes a Linux file system usually allows for one name.
  EXPECT_EQ(CodeOf([&] { fs.OpenOutput(std::string(300, 'A'), OutputMode::Truncate); }),
            code::kBadFileName);
}

TEST(DosFileSystem, NewFileKeepsItsUpperCaseName) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "mail");
  DosFileSystem fs(dir.path().string());
  auto out = fs.OpenOutput("MAIL/NEW.ADD", OutputMode::SafeReplace);
  out->Write("x\r\n");
  out->Close();
  EXPECT_TRUE(std::filesystem::exists(dir / "mail" / "NEW.ADD"));
}

TEST(DosFileSystem, ASaveWhoseNewFileVanishedIsNeverReportedDone) {
  test::TempDir dir;
  dir.Write("T.ADD", "old\r\n");
  DosFileSystem fs(dir.path().string());
  auto out = fs.OpenOutput("T.ADD", OutputMode::SafeReplace);
  out->Write("new\r\n");
  // Until Close the new text sits in a second file beside T.ADD. Whatever is not T.ADD is that
  // file, and removing it leaves Close nothing to put in place.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "T.ADD") std::filesystem::remove(entry.path());
  // Not 53, which the error handler answers by writing the default file.
  EXPECT_EQ(CodeOf([&] { out->Close(); }), code::kPathFileAccess);
  EXPECT_EQ(CodeOf([&] { out->Close(); }), code::kPathFileAccess) << "a retry fails again";
  EXPECT_EQ(dir.Read("T.ADD"), "old\r\n");
}

TEST(DosFileSystem, OutputThroughALinkIntoAMissingDirectoryIsPathNotFound) {
  test::TempDir dir;
  // Both links exist but point into a directory that does not. The bare ENOENT would translate to
  // 53, so output has to find out that the directory is what is missing.
  std::filesystem::create_symlink("GONE/QUAMO.PRT", dir / "QUAMO.PRT");
  std::filesystem::create_symlink("GONE/T.ADD", dir / "T.ADD");
  DosFileSystem fs(dir.path().string());
  EXPECT_EQ(CodeOf([&] { fs.OpenOutput("QUAMO.PRT", OutputMode::Truncate); }),
            code::kPathNotFound);
  EXPECT_EQ(CodeOf([&] { fs.OpenOutput("T.ADD", OutputMode::SafeReplace); }),
            code::kPathNotFound);
  EXPECT_EQ(CodeOf([&] { fs.OpenInput("T.ADD"); }), code::kFileNotFound)
      << "reading it is still a missing file";
}

TEST(DosFileSystem, DiskFullOnARealDevice) {
  DosFileSystem fs("/");
  // /dev/full can be opened, but each write to it fails with ENOSPC. The error has to come from
  // Write itself, as Close is not called.
  auto out = fs.OpenOutput("/dev/full", OutputMode::Truncate);
  EXPECT_EQ(CodeOf([&] { out->Write("bytes"); }), code::kDiskFull);
}

TEST(ErrorCodes, ErrnoAsADosProgramSawIt) {
  struct Case {
    // Several causes share a code: a refused access, a read-only file system and a forbidden
    // operation are all 70.
    int err, code;
  } cases[] = {{ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EROFS, 70}, {EPERM, 70},
               {ENOSPC, 61}, {EISDIR, 75},  {ENAMETOOLONG, 64}, {EMFILE, 67},
               {EIO, 57}};
  for (const Case& c : cases) EXPECT_EQ(ErrorCodeFromErrno(c.err), c.code) << c.err;
}

TEST(ErrorCodes, StandardMessages) {
  EXPECT_EQ(StandardMessage(61), "Disk full");
  EXPECT_EQ(StandardMessage(76), "Path not found");
  EXPECT_EQ(StandardMessage(75), "Path/File access error");
  EXPECT_EQ(StandardMessage(62), "Input past end of file");
  // A number without a message of its own gets this general text, not an empty one.
  EXPECT_EQ(StandardMessage(99), "Unprintable error");
}

}  // namespace
}  // namespace quamo::runtime
