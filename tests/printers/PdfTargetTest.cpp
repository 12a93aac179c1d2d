// What a pdf: port's file would meet, found as printing opens it, with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "printers/PdfTarget.h"
#include "support/Seams.h"

namespace quamo::printers {
namespace {

namespace fs = std::filesystem;

// Runs CheckPdfTarget over paths that can and cannot take a PDF and compares its verdict and its
// exact sentence. Afterwards it looks at the directory itself to prove that the check created,
// changed and left behind nothing.
TEST(PdfTarget, TheReportSaysWhatPrintingWouldMeetAndWritesNothing) {
  test::TempDir dir;
  // Made sticky and writable by everyone below, as /tmp is, because the refusal to follow a link
  // depends on such a directory.
  test::TempDir shared;
  ::chmod(shared.path().c_str(), 01777);
  dir.Write("old.pdf", "old");
  fs::create_directory(dir / "folder");
  ::mkfifo((dir / "fifo").c_str(), 0600);
  // The link's target is never created, so a check that followed the link and opened it for
  // writing would show up as victim.pdf at the end.
  fs::create_symlink(dir / "victim.pdf", shared / "planted.pdf");
  // Only root can give the link to another user; then it is one planted by someone else.
  bool planted = ::lchown((shared / "planted.pdf").c_str(), 65534, 65534) == 0;
  struct Case {
    std::string path;
    bool writable;
    std::string text;
  };
  std::vector<Case> cases = {
      {(dir / "new.pdf").string(), true,
       "the file " + (dir / "new.pdf").string() + " can be written"},
      {(dir / "old.pdf").string(), true,
       "the file " + (dir / "old.pdf").string() + " can be written"},
      {(dir / "folder").string(), false, (dir / "folder").string() + " is a directory"},
      {"/dev/full", false,
       "/dev/full is a device, not a file: whether it takes the PDF shows only when printing"},
      {(dir / "none/e.pdf").string(), false,
       "the directory " + (dir / "none").string() + " does not exist"},
      {(dir / "fifo").string(), false, "no program reads the FIFO " + (dir / "fifo").string()},
  };
  // Without root the link still belongs to the user running the test, so the refusal would not
  // apply and the case is left out.
  if (planted)
    cases.push_back({(shared / "planted.pdf").string(), false,
                     (shared / "planted.pdf").string() +
                         " is a link another user put in a shared directory; quamo does not "
                         "follow it"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PdfTargetCheck check = CheckPdfTarget(c.path);
    EXPECT_EQ(check.writable, c.writable);
    EXPECT_EQ(check.text, c.text);
  }
  EXPECT_EQ(dir.Read("old.pdf"), "old");
  EXPECT_FALSE(dir.Exists("new.pdf"));
  EXPECT_FALSE(dir.Exists("victim.pdf"));
  // The three entries expected are old.pdf, folder and fifo; the planted link lives in the other
  // directory.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left.size(), 3u) << "a temporary file was left behind";
}

}  // namespace
}  // namespace quamo::printers
