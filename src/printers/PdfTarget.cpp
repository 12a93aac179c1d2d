/*
 * Tells whether a PDF could be written to a path by opening it the way printing does and dropping
 * the channel unwritten. A stat first settles directories and devices, which get their answer
 * without an open. For the rest the open decides, and its error code together with what stat and a
 * later lstat saw picks the wording. The result turns writable on one path alone, after an open
 * that succeeded.
 */
#include "printers/PdfTarget.h"

#include <sys/stat.h>

#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"

namespace quamo::printers {

namespace {

// Gives "." for "out.pdf", "/" for "/out.pdf" and "/a" for "/a/out.pdf".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

PdfTargetCheck CheckPdfTarget(const std::string& path) {
  using namespace runtime;
  PdfTargetCheck check;
  struct stat target {};
  // stat follows links, so a link whose target is missing counts as not existing here.
  bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    check.text = path + " is a directory";
    return check;
  }
  if (exists && (S_ISCHR(target.st_mode) || S_ISBLK(target.st_mode))) {
    // Only a write tells whether a device takes the PDF (/dev/full does not), and a
    // report writes nothing.
    check.text = path +
                 " is a device, not a file: whether it takes the PDF shows only when "
                 "printing";
    return check;
  }
  try {
    // Dropped unwritten: a new or regular file is left as it was.
    OpenOutputPath(path, OutputMode::Truncate);
    check.writable = true;
    check.text = exists && S_ISFIFO(target.st_mode) ? "the FIFO " + path + " has a reader"
                                                    : "the file " + path + " can be written";
  } catch (const ProgramError& e) {
    // lstat sees the link itself, where the stat above saw its target. The link case is tested
    // first because the later permission cases would match it too.
    struct stat link {};
    bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (e.code() == code::kPermissionDenied && isLink)
      check.text =
          path + " is a link another user put in a shared directory; quamo does not follow it";
    else if (e.code() == code::kPathNotFound)
      check.text = "the directory " + DirectoryOf(path) + " does not exist";
    else if (exists && S_ISFIFO(target.st_mode) && e.code() == code::kPathFileAccess)
      check.text = "no program reads the FIFO " + path;
    else if (e.code() == code::kPermissionDenied && !exists)
      check.text = "the directory " + DirectoryOf(path) + " cannot be written";
    else if (e.code() == code::kPermissionDenied)
      check.text = path + " cannot be written: permission denied";
    else
      check.text = path + " cannot be written: " + StandardMessage(e.code());
  }
  return check;
}

}  // namespace quamo::printers
