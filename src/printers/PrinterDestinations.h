#pragma once
// Where the printer ports LPT1 and LPT2 go: the destinations a user names in the
// environment (QUAMO_LPT1, QUAMO_LPT1_FORMAT, ...) or in quamo.conf, read without
// touching the file system, the network or a printer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamo::printers {

enum class DestinationKind {
  Devices,  // printer device files, tried in order (the default of a port, or a path)
  Cups,     // a CUPS queue, or the user's default destination when `queue` is empty
  Ipp,      // an IPP printer reached directly (ipp:// or ipps://)
  Socket,   // raw TCP (the network port of PCL printers)
  PdfFile,  // the envelope written as a PDF file
};

enum class PrintFormat { Auto, Pcl, Pdf };

struct Destination {
  DestinationKind kind = DestinationKind::Devices;
  std::string text;                      // as written, for reports
  std::vector<std::string> devicePaths;  // Devices
  bool cupsFallback = false;  // Devices: the CUPS default destination when no device is there
  std::string queue;          // Cups; may carry an instance ("Queue/instance")
  std::string uri;            // Ipp: the printer URI, with /ipp/print when no path was given
  std::string host;           // Ipp, Socket
  int port = 0;               // Ipp, Socket
  bool encrypted = false;     // ipps://
  std::string path;           // PdfFile: with a leading ~/ expanded
};

// How long a printer may go without taking a byte, or without progress with a job,
// before the port gives up (30 s).
inline constexpr int kDefaultPrinterTimeoutMs = 30000;

// One port's destination and format, and where each came from.
// How far everything on the envelope is to move on a port's printer, right and down as
// the envelope is held (negative: left and up), in decipoints (1/720 in).
struct Shift {
  int right = 0;
  int down = 0;
  std::string text;  // as written ("2mm -1.5mm"); empty when none is set
};

// The most a shift may move either way: one inch.
inline constexpr int kMaxShiftDecipoints = 720;

// "RIGHT DOWN": two lengths, each a number with its unit mm or in ("2mm -1.5mm",
// "0.1in 0"; 0 may go without one), at most 1 in either way. Each is rounded to whole
// decipoints. On failure returns nothing and sets `reason`.
std::optional<Shift> ParseShift(std::string_view text, std::string& reason);

// "none", or the shift as written and in inches: "2mm -1.5mm (0.079 in right, 0.058 in up)".
std::string ShiftReport(const Shift& shift);

struct PortSetup {
  std::string port;  // "LPT1" or "LPT2"
  Destination destination;
  PrintFormat format = PrintFormat::Auto;
  std::string origin;  // "QUAMO_LPT1", "PATH:LINE" or "default"
  Shift shift;
  std::string shiftOrigin;  // "QUAMO_LPT1_SHIFT", "PATH:LINE", or empty for none
  int timeoutMs = kDefaultPrinterTimeoutMs;
};

// A setting that cannot be understood: where it is ("QUAMO_LPT1_FORMAT",
// "/home/u/.config/quamo/quamo.conf:3") and why.
struct SettingError {
  std::string where;
  std::string reason;
};

// A start value of the settings quamo.conf gives (typeface, sizes, envelope, copies,
// output, barcode), as written; the program checks it where it uses it.
struct StartValue {
  std::string key;  // lower case
  std::string value;
  std::string where;  // "PATH:LINE"
};

struct PrinterSetup {
  PortSetup lpt1, lpt2;
  std::vector<StartValue> startValues;
  std::vector<SettingError> errors;  // empty when every setting was understood
  // What quamo goes on without (a quamo.conf it cannot reach), said on standard error.
  std::vector<SettingError> warnings;
  const PortSetup& Of(const std::string& port) const { return port == "LPT2" ? lpt2 : lpt1; }
};

// Reads one destination. `home` expands a leading "~/" of a pdf: path. On failure
// returns nothing and sets `reason`.
std::optional<Destination> ParseDestination(std::string_view text, const std::string& home,
                                            std::string& reason);

// "pcl", "pdf" or "auto", in any case.
std::optional<PrintFormat> ParseFormat(std::string_view text);
const char* FormatName(PrintFormat format);

// The environment as the setup reads it: the value of a variable, or nothing.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// $XDG_CONFIG_HOME/quamo/quamo.conf when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/quamo/quamo.conf; empty when neither is set.
std::string ConfigPath(const Environment& env);

// Puts together both ports from the environment, the text of quamo.conf (nothing when
// there is no such file) and the defaults. quamo.conf holds lines "KEY = VALUE" with the
// keys LPT1, LPT2, LPT1.format, LPT2.format, LPT1.shift and LPT2.shift (any case), the
// start values of the settings (typeface, sizes, envelope, copies, output, barcode),
// blank lines and comment lines starting with # or ;, after a UTF-8 byte order mark if
// there is one. A variable (QUAMO_LPT1, QUAMO_LPT1_FORMAT, QUAMO_LPT1_SHIFT, ...) wins
// over the file's line; one that is set but empty counts as not set.
PrinterSetup ReadPrinterSetup(const Environment& env, const std::optional<std::string>& configText,
                              const std::string& configPath);

// The default of a port: LPT1 /dev/lp0, else /dev/usb/lp0, else the CUPS default
// destination; LPT2 /dev/lp1, else /dev/usb/lp1.
Destination DefaultDestination(const std::string& port);

// Text fit for a report on a terminal: every control byte, DEL and byte 0x80..0x9F
// outside a UTF-8 character as \xNN, every C1 control (U+0080..U+009F) as \uNNNN.
std::string Printable(std::string_view text);

}  // namespace quamo::printers
