/*
 * Turns numeric error codes into message text, and errno values into those same codes. A failed
 * system call's errno goes through ErrorCodeFromErrno, and the resulting code can build a
 * ProgramError, whose constructor looks up its text with StandardMessage. The lookup and the
 * mapping keep no state, so neither depends on an earlier call.
 */
#include "runtime/Errors.h"

#include <cerrno>
#include <utility>

namespace quamo::runtime {

// what() gives only the standard text; the detail stays separate, and the path starts empty until
// SetPathIfNone.
ProgramError::ProgramError(int code, std::string device, std::string detail)
    : std::runtime_error(StandardMessage(code)),
      code_(code),
      device_(std::move(device)),
      detail_(std::move(detail)) {}

namespace {

struct Message {
  int code;
  const char* text;
};
// A code without a row here still works but reads "Unprintable error": 61 gives "Disk full", 58
// the fallback.
constexpr Message kMessages[] = {
    {code::kIllegalFunctionCall, "Illegal function call"},
    {code::kOverflow, "Overflow"},
    {code::kOutOfMemory, "Out of memory"},
    {code::kSubscriptOutOfRange, "Subscript out of range"},
    {code::kOutOfStringSpace, "Out of string space"},
    {code::kDeviceTimeout, "Device timeout"},
    {code::kDeviceFault, "Device fault"},
    {code::kOutOfPaper, "Out of paper"},
    {code::kBadFileNameOrNumber, "Bad file name or number"},
    {code::kFileNotFound, "File not found"},
    {code::kBadFileMode, "Bad file mode"},
    {code::kFileAlreadyOpen, "File already open"},
    {code::kDeviceIoError, "Device I/O error"},
    {code::kDiskFull, "Disk full"},
    {code::kInputPastEnd, "Input past end of file"},
    {code::kBadFileName, "Bad file name"},
    {code::kTooManyFiles, "Too many files"},
    {code::kDeviceUnavailable, "Device unavailable"},
    {code::kPermissionDenied, "Permission denied"},
    {code::kDiskNotReady, "Disk not ready"},
    {code::kDiskMediaError, "Disk-media error"},
    {code::kPathFileAccess, "Path/File access error"},
    {code::kPathNotFound, "Path not found"},
};

}  // namespace

std::string StandardMessage(int code) {
  for (const Message& m : kMessages)
    if (m.code == code) return m.text;
  return "Unprintable error";
}

int ErrorCodeFromErrno(int err) {
  switch (err) {
    // ENOENT also arises when a directory on the way is missing; errno alone cannot tell, so that
    // too becomes 53 here, not 76.
    case ENOENT:
      return code::kFileNotFound;
    case ENOTDIR:
      return code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return code::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return code::kDiskFull;
    case EISDIR:
      return code::kPathFileAccess;
    case ENAMETOOLONG:
      return code::kBadFileName;
    case EMFILE:
    case ENFILE:
      return code::kTooManyFiles;
    // Anything unlisted, EIO or even 0, becomes 57, so callers must check for failure first.
    default:
      return code::kDeviceIoError;
  }
}

}  // namespace quamo::runtime
