#pragma once
// Error codes as the original platform reported them, and the exceptions that
// carry them through the program.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quamo::runtime {

// The error codes of the platform that have a message (StandardMessage); the program's
// own steps meet only some of them.
namespace code {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace code

// A failed platform operation. `device` is set for device errors and becomes
// the device name of the last device error; `detail` says why in words, for the
// report at the end of the run (the screen shows only the code and the device);
// path() names the file of a failed file operation, where known.
class ProgramError : public std::runtime_error {
 public:
  explicit ProgramError(int code, std::string device = {}, std::string detail = {});
  int code() const { return code_; }
  const std::string& device() const { return device_; }
  const std::string& detail() const { return detail_; }
  const std::string& path() const { return path_; }
  // Names the file the operation was on, unless one is named already.
  void SetPathIfNone(const std::string& path) {
    if (path_.empty()) path_ = path;
  }

 private:
  int code_;
  std::string device_;
  std::string detail_;
  std::string path_;
};

// Thrown to end the program with the fatal report.
struct FatalError {
  int code;
  std::string module;
  std::string place;
  std::string device = {};  // the device of a device error, else empty
  std::string path = {};    // the file of a file error, where known
  std::string detail = {};  // why, in words, where known ("No such file or directory")
};

// Every exit status of the program. A request to end by signal n ends with 128 + n.
namespace exit_status {
inline constexpr int kNormal = 0;         // X in the menu, Esc on the first address line
inline constexpr int kFatal = 1;          // the fatal report, or no usable terminal
inline constexpr int kTooManyErrors = 2;  // the stop box after the fifth error
inline constexpr int kUsage = 64;         // a wrong command line
// quamo --print, as sysexits.h names them:
inline constexpr int kDataError = 65;    // a record that cannot be printed
inline constexpr int kNoInput = 66;      // a list or the address file cannot be read
inline constexpr int kUnavailable = 69;  // the printer cannot be reached
inline constexpr int kCantCreate = 73;   // an output file that cannot be created
inline constexpr int kIoError = 74;      // an error reading or writing
inline constexpr int kTempFailure = 75;  // a printer problem that did not clear in time
inline constexpr int kConfig = 78;       // a setting that cannot be understood
inline constexpr int kSignalBase = 128;
}  // namespace exit_status

// Thrown to end the program normally (or after the stop box) with an exit status.
struct ProgramEnd {
  int status;
};

// The standard message text of an error code ("Disk full"), or "Unprintable error".
std::string StandardMessage(int code);

// errno of a failed file or device operation, as a DOS program would have seen it.
int ErrorCodeFromErrno(int err);

}  // namespace quamo::runtime
