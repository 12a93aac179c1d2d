/*
 * Turns the text of environment variables and quamo.conf into the setup of the two printer ports.
 * ReadPrinterSetup first walks the file's lines, checks each value and keeps it under its
 * canonical key; then, for each port, it takes the variable, else the file's line, else the
 * default, and parses the chosen text again into the port's fields. The parsers for destinations,
 * shifts and formats return nothing on bad input, most of them with a reason. Such a failure
 * becomes an entry in the setup's errors and reading goes on, so one run reports every bad setting
 * it meets.
 */
#include "printers/PrinterDestinations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>

#include "runtime/Cp437.h"

namespace quamo::printers {

namespace {

constexpr int kIppPort = 631;
constexpr int kSocketPort = 9100;

// The keys of quamo.conf, in any case.
enum class KeyKind { Destination, Format, Shift };
// The lower form is compared with the lower-cased key of a line. The canonical form is the key of
// the config map, and setPort builds the same strings from the port's name ("LPT1" + ".format"),
// so the two must agree letter for letter.
struct ConfigKey {
  const char* lower;
  const char* canonical;
  KeyKind kind;
};
constexpr ConfigKey kKeys[] = {{"lpt1", "LPT1", KeyKind::Destination},
                               {"lpt2", "LPT2", KeyKind::Destination},
                               {"lpt1.format", "LPT1.format", KeyKind::Format},
                               {"lpt2.format", "LPT2.format", KeyKind::Format},
                               {"lpt1.shift", "LPT1.shift", KeyKind::Shift},
                               {"lpt2.shift", "LPT2.shift", KeyKind::Shift}};

// The start values of the settings, checked by the program where it uses them.
constexpr std::string_view kStartKeys[] = {"typeface", "sizes",  "envelope",
                                           "copies",   "output", "barcode"};

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters stay as they
// are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Carriage return counts as a blank because lines are cut at the newline, which leaves one at the
// end of each line of a CRLF file. The result is a view into the caller's text and lives no longer
// than that text.
std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

constexpr const char* kShiftRule =
    "the shift is RIGHT DOWN, each a length in mm or in (e.g. 2mm -1.5mm), at most 1 in "
    "either way";

// One length of a shift in decipoints, or nothing.
std::optional<int> ShiftLength(std::string_view text) {
  // Reads an optional sign, digits with an optional fraction, and then takes everything left as
  // the unit. "-1.5mm" gives value 1.5 and unit "mm"; 1.5 / 25.4 * 720 is 42.52, so the result is
  // -43.
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t digitsFrom = at;
  double value = 0;
  bool anyDigit = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    anyDigit = true;
    // Stops a long run of digits early, so that the conversion to decipoints below stays within
    // the range of long.
    if (value > 1e6) return std::nullopt;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    // Each further digit weighs a tenth of the one before: "1.25" adds 0.2 and then 0.05 to 1.
    for (double scale = 0.1; at < text.size() && text[at] >= '0' && text[at] <= '9'; scale /= 10) {
      value += scale * (text[at++] - '0');
      anyDigit = true;
    }
  }
  if (!anyDigit || at == digitsFrom) return std::nullopt;
  const std::string unit = Lower(text.substr(at));
  double inches;
  if (unit == "in")
    inches = value;
  else if (unit == "mm")
    inches = value / 25.4;
  else if (unit.empty() && value == 0)
    inches = 0;
  else
    return std::nullopt;
  // A hair over an inch written in millimetres (25.4mm) is still an inch.
  const long decipoints = std::lround(inches * 720);
  // The value has no sign yet, so one comparison limits both directions. It is made after
  // rounding: 25.4mm gives 720 and passes, 1.01in gives 727 and is refused.
  if (decipoints > kMaxShiftDecipoints) return std::nullopt;
  return static_cast<int>(negative ? -decipoints : decipoints);
}

// The cast matters where char is signed: without it the bytes of a UTF-8 character would be
// negative, count as less than 32 and make every non-ASCII path a control character.
bool HasControl(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return true;
  }
  return false;
}

// The limit of five digits keeps the sum at 99999 or less, so it cannot overflow before the range
// check. Signs and blanks are refused, leading zeros are accepted.
std::optional<int> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

// HOST[:PORT] with HOST a name or a bracketed IPv6 address.
bool ParseHostPort(std::string_view authority, int defaultPort, std::string& host, int& port,
                   std::string& reason) {
  // Holds what follows the host, colon included: ":9100" for "printer:9100", empty when no port
  // was written.
  std::string_view rest;
  // The brackets are dropped from the host: "[::1]:631" gives host "::1" and rest ":631". A close
  // at 1 means "[]", an address with nothing in it.
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) {
      reason = "an IPv6 address needs its closing bracket";
      return false;
    }
    host = std::string(authority.substr(1, close - 1));
    rest = authority.substr(close + 1);
  } else {
    // Without brackets the first colon ends the host, so an IPv6 address must be bracketed:
    // "fe80::1" leaves "::1" as the rest, which fails as a port.
    size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  }
  if (host.empty()) {
    reason = "no host name";
    return false;
  }
  // Colon and percent sign are there for bracketed IPv6 addresses and their zones. An '@' is
  // refused, so a destination cannot carry a user name.
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_' || c == ':' || c == '%';
    if (!ok) {
      reason = "the host name has a character hosts cannot have";
      return false;
    }
  }
  port = defaultPort;
  if (rest.empty()) return true;
  if (rest[0] != ':') {
    reason = "unexpected text after the host name";
    return false;
  }
  // A colon with nothing after it is an error too, not a request for the default port, since
  // PortNumber refuses empty text.
  std::optional<int> number = PortNumber(rest.substr(1));
  if (!number) {
    reason = "the port is not a number from 1 to 65535";
    return false;
  }
  port = *number;
  return true;
}

std::optional<Destination> ParseNetwork(std::string_view text, std::string& reason) {
  Destination d;
  d.text = std::string(text);
  bool ipp = text.starts_with("ipp://") || text.starts_with("ipps://");
  d.encrypted = text.starts_with("ipps://");
  d.kind = ipp ? DestinationKind::Ipp : DestinationKind::Socket;
  std::string_view rest = text.substr(text.find("://") + 3);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  if (!ParseHostPort(authority, ipp ? kIppPort : kSocketPort, d.host, d.port, reason))
    return std::nullopt;
  if (!ipp) {
    if (!path.empty() && path != "/") {
      reason = "a socket:// destination has no path, only HOST[:PORT]";
      return std::nullopt;
    }
    return d;
  }
  if (path.find_first_of(" \"<>\\^`{|}") != std::string_view::npos) {
    reason = "the printer's path has a character a URI cannot have";
    return std::nullopt;
  }
  // Most IPP printers answer at /ipp/print; a bare host means that one.
  if (path.empty() || path == "/") path = "/ipp/print";
  // The scheme and authority are copied as written, so the brackets of an IPv6 address stay in the
  // URI although the host has lost them, and a default port is not added.
  d.uri = std::string(text.substr(0, text.find("://") + 3)) + std::string(authority) +
          std::string(path);
  return d;
}

// An empty queue ("cups:" alone) passes every check here and stands for the user's default
// destination.
std::optional<Destination> ParseCups(std::string_view text, std::string& reason) {
  Destination d;
  d.kind = DestinationKind::Cups;
  d.text = std::string(text);
  d.queue = std::string(text.substr(5));
  // Queue names are printable characters other than blanks, '/' and '#'; one '/'
  // separates an instance from its queue.
  size_t slash = d.queue.find('/');
  // Accepts "office" and "office/duplex"; refuses "/duplex", "office/" and "a/b/c".
  if (slash == 0 ||
      (slash != std::string::npos &&
       (slash + 1 == d.queue.size() || d.queue.find('/', slash + 1) != std::string::npos))) {
    reason = "a CUPS queue is written cups:QUEUE or cups:QUEUE/INSTANCE";
    return std::nullopt;
  }
  if (d.queue.find_first_of(" \t#\\'\"") != std::string::npos) {
    reason = "a CUPS queue name has no blanks, quotes, '#' or '\\'";
    return std::nullopt;
  }
  return d;
}

}  // namespace

std::optional<Destination> ParseDestination(std::string_view text, const std::string& home,
                                            std::string& reason) {
  if (text.empty()) {
    reason = "no destination given";
    return std::nullopt;
  }
  // Done before the kinds are told apart, so no path, queue or host taken from the text can hold a
  // control character.
  if (HasControl(text)) {
    reason = "it holds a control character";
    return std::nullopt;
  }
  // A device path given by the user is the only one tried: cupsFallback keeps its false, unlike in
  // the default of LPT1.
  if (text[0] == '/') {
    Destination d;
    d.kind = DestinationKind::Devices;
    d.text = std::string(text);
    d.devicePaths = {std::string(text)};
    return d;
  }
  if (text.starts_with("cups:")) return ParseCups(text, reason);
  if (text.starts_with("ipp://") || text.starts_with("ipps://") || text.starts_with("socket://"))
    return ParseNetwork(text, reason);
  if (text.starts_with("pdf:")) {
    Destination d;
    d.kind = DestinationKind::PdfFile;
    d.text = std::string(text);
    std::string_view path = text.substr(4);
    if (path.empty()) {
      reason = "pdf: needs the name of the file to write";
      return std::nullopt;
    }
    // Only "~/" is expanded; "~name/file" is kept as an ordinary relative path.
    if (path.starts_with("~/")) {
      if (home.empty()) {
        reason = "~/ stands for the home directory, but HOME is not set";
        return std::nullopt;
      }
      // The slash is added only where HOME does not end in one, so HOME "/" gives "/out.pdf" and
      // not "//out.pdf".
      d.path = home + (home.back() == '/' ? "" : "/") + std::string(path.substr(2));
    } else {
      d.path = std::string(path);
    }
    // The path cannot be empty at this point, which back() needs. "pdf:~/" is caught here as well,
    // since it expands to the home directory with a slash at its end.
    if (d.path.back() == '/') {
      reason = "pdf: needs a file name, not a directory";
      return std::nullopt;
    }
    return d;
  }
  reason =
      "not a destination: give an absolute device path, cups:QUEUE, ipp://, ipps://, "
      "socket://HOST[:PORT] or pdf:PATH";
  return std::nullopt;
}

// Splits at blanks and tabs, in runs of any length. A unit must therefore touch its number: "2 mm
// 1 mm" makes four parts and is refused.
std::optional<Shift> ParseShift(std::string_view text, std::string& reason) {
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = text.size();
    parts.push_back(text.substr(at, end - at));
    at = end;
  }
  // With any other number of parts both stay unset, so a wrong count and a bad length end in the
  // same reason.
  std::optional<int> right, down;
  if (parts.size() == 2) {
    right = ShiftLength(parts[0]);
    down = ShiftLength(parts[1]);
  }
  if (!right || !down) {
    reason = kShiftRule;
    return std::nullopt;
  }
  return Shift{*right, *down, std::string(Trim(text))};
}

std::string ShiftReport(const Shift& shift) {
  // A shift written as "0 0" moves nothing and reads "none", like one that was not set.
  if (shift.text.empty() || (shift.right == 0 && shift.down == 0)) return "none";
  // The inches come from the rounded decipoints, not from the text: 2mm is held as 57 and shows as
  // 0.079. The sign is told by the word, so -72 reads "0.100 in left".
  auto way = [](int decipoints, const char* plus, const char* minus) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f in %s", std::abs(decipoints) / 720.0,
                  decipoints < 0 ? minus : plus);
    return std::string(text);
  };
  return Printable(shift.text) + " (" + way(shift.right, "right", "left") + ", " +
         way(shift.down, "down", "up") + ")";
}

std::optional<PrintFormat> ParseFormat(std::string_view text) {
  std::string lower = Lower(text);
  if (lower == "auto") return PrintFormat::Auto;
  if (lower == "pcl") return PrintFormat::Pcl;
  if (lower == "pdf") return PrintFormat::Pdf;
  return std::nullopt;
}

const char* FormatName(PrintFormat format) {
  switch (format) {
    case PrintFormat::Pcl:
      return "pcl";
    case PrintFormat::Pdf:
      return "pdf";
    case PrintFormat::Auto:
      break;
  }
  // Shared by Auto and by a value outside the enumeration, so the result is never null.
  return "auto";
}

std::string ConfigPath(const Environment& env) {
  std::optional<std::string> xdg = env("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over and HOME decides.
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg + "/quamo/quamo.conf";
  std::optional<std::string> home = env("HOME");
  if (home && !home->empty()) return *home + "/.config/quamo/quamo.conf";
  return {};
}

// Any name other than "LPT2" gets the default of LPT1, the same rule PrinterSetup::Of follows.
Destination DefaultDestination(const std::string& port) {
  Destination d;
  d.kind = DestinationKind::Devices;
  if (port == "LPT2") {
    d.devicePaths = {"/dev/lp1", "/dev/usb/lp1"};
    d.text = "/dev/lp1, else /dev/usb/lp1";
  } else {
    d.devicePaths = {"/dev/lp0", "/dev/usb/lp0"};
    d.cupsFallback = true;
    d.text = "/dev/lp0, else /dev/usb/lp0, else the CUPS default destination";
  }
  return d;
}

std::string Printable(std::string_view text) {
  std::string out;
  // NextCharacter has to move i forward by at least one byte each time: the loop ends by it, and
  // character[0] needs a character that is not empty.
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    runtime::cp437::NextCharacter(text, i);
    const std::string_view character = text.substr(start, i - start);
    const auto lead = static_cast<unsigned char>(character[0]);
    char escaped[8];
    if (character.size() == 1 && (lead < 32 || lead == 127 || (lead >= 0x80 && lead <= 0x9F))) {
      // A control byte, or a byte of no UTF-8 character that a terminal of an 8-bit
      // character set takes as a C1 control (0x9B is CSI there).
      std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
      out += escaped;
    } else if (character.size() == 2 && lead == 0xC2 &&
               static_cast<unsigned char>(character[1]) <= 0x9F) {
      // U+0080..U+009F, the C1 controls, which a UTF-8 terminal acts on.
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(character[1]));
      // After the lead byte 0xC2 the second byte equals the code point, so the bytes C2 85 are
      // U+0085 and the byte can be printed as the number.
      out += escaped;
    } else {
      out += character;
    }
  }
  return out;
}

PrinterSetup ReadPrinterSetup(const Environment& env, const std::optional<std::string>& configText,
                              const std::string& configPath) {
  PrinterSetup setup;
  // An entry that was not understood stays in the map, so a second line with its key is still
  // reported as a repeat. setPort skips it, since its error is already recorded.
  struct Entry {
    std::string value;
    std::string where;
    bool understood = true;
  };
  std::optional<std::string> home = env("HOME");
  std::map<std::string, Entry> config;  // by canonical key
  if (configText) {
    std::string_view text = *configText;
    // A byte order mark, as some editors write one, is no part of the first key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Counts blank and comment lines too, so the number in "PATH:LINE" is the one an editor shows.
    int number = 0;
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view raw = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      ++number;
      std::string where = configPath + ":" + std::to_string(number);
      std::string_view line = Trim(raw);
      // A comment needs a line of its own; a '#' after a value belongs to the value.
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      auto fail = [&](const std::string& reason) {
        setup.errors.push_back({where, reason + " in \"" + Printable(line) + "\""});
      };
      // The first '=' splits the line, so a value may contain more of them.
      size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        fail("expected KEY = VALUE");
        continue;
      }
      std::string key = Lower(Trim(line.substr(0, equals)));
      std::string value(Trim(line.substr(equals + 1)));
      const auto known = std::find_if(std::begin(kKeys), std::end(kKeys),
                                      [&](const ConfigKey& k) { return key == k.lower; });
      const bool startValue = std::find(std::begin(kStartKeys), std::end(kStartKeys), key) !=
                              std::end(kStartKeys);
      if (startValue) {
        auto same = std::find_if(setup.startValues.begin(), setup.startValues.end(),
                                 [&](const StartValue& v) { return v.key == key; });
        // The first line with a key stands and a later one is an error. The line number is cut out
        // after the last colon, because the path may hold colons itself: "/a:b/quamo.conf:12"
        // gives "12".
        if (same != setup.startValues.end())
          fail(key + " is already set at line " + same->where.substr(same->where.rfind(':') + 1));
        else
          setup.startValues.push_back({key, value, where});
        continue;
      }
      if (known == std::end(kKeys)) {
        fail("unknown key \"" + Printable(Trim(line.substr(0, equals))) +
             "\" (known: LPT1, LPT2, LPT1.format, LPT2.format, LPT1.shift, LPT2.shift, typeface, "
             "sizes, envelope, copies, output, barcode)");
        continue;
      }
      const std::string canonical = known->canonical;
      // Keys are compared in canonical form, so "lpt1" and "LPT1" are the same setting.
      if (config.count(canonical)) {
        fail(canonical + " is already set at line " +
             config[canonical].where.substr(config[canonical].where.rfind(':') + 1));
        continue;
      }
      // Every line is checked, even one the environment overrides.
      bool understood = true;
      std::string reason;
      // The parsed destination is dropped here; this pass only checks. setPort parses the stored
      // text again for the setting it picks.
      if (known->kind == KeyKind::Destination &&
          !ParseDestination(value, home.value_or(""), reason)) {
        fail(reason);
        understood = false;
      }
      if (known->kind == KeyKind::Format && !ParseFormat(value)) {
        fail("the format is pcl, pdf or auto");
        understood = false;
      }
      if (known->kind == KeyKind::Shift && !ParseShift(value, reason)) {
        fail(reason);
        understood = false;
      }
      config[canonical] = {value, where, understood};
    }
  }
  // Fills one port: destination, then shift, then format. Format has to come last, because it is
  // checked against the destination chosen and its part leaves early when no format is set.
  auto setPort = [&](PortSetup& p, const std::string& port) {
    p.port = port;
    p.destination = DefaultDestination(port);
    p.origin = "default";
    std::optional<std::string> fromEnv = env("QUAMO_" + port);
    std::string value, where;
    // A variable that is set hides the file's line even when its own value is bad; the port then
    // keeps its default and the error names the variable.
    if (fromEnv && !fromEnv->empty()) {
      value = *fromEnv;
      where = "QUAMO_" + port;
    } else if (config.count(port) && config[port].understood) {
      value = config[port].value;
      where = config[port].where;
    }
    bool destinationGiven = !where.empty();
    if (destinationGiven) {
      std::string reason;
      std::optional<Destination> d = ParseDestination(value, home.value_or(""), reason);
      if (d) {
        p.destination = *d;
        p.origin = where;
      } else {
        // Reached for a variable's value only: a value from the file got this far because the same
        // parse with the same home had succeeded.
        setup.errors.push_back({where, port + " = \"" + Printable(value) + "\": " + reason});
      }
    }

    std::optional<std::string> shiftEnv = env("QUAMO_" + port + "_SHIFT");
    std::string shiftValue, shiftWhere;
    if (shiftEnv && !shiftEnv->empty()) {
      shiftValue = *shiftEnv;
      shiftWhere = "QUAMO_" + port + "_SHIFT";
    } else if (config.count(port + ".shift") && config[port + ".shift"].understood) {
      shiftValue = config[port + ".shift"].value;
      shiftWhere = config[port + ".shift"].where;
    }
    if (!shiftWhere.empty()) {
      std::string reason;
      // On failure the port keeps a shift of 0, 0 and an empty shiftOrigin.
      if (std::optional<Shift> shift = ParseShift(shiftValue, reason)) {
        p.shift = *shift;
        p.shiftOrigin = shiftWhere;
      } else {
        setup.errors.push_back(
            {shiftWhere, port + ".shift = \"" + Printable(shiftValue) + "\": " + reason});
      }
    }

    std::optional<std::string> formatEnv = env("QUAMO_" + port + "_FORMAT");
    std::string formatValue, formatWhere;
    if (formatEnv && !formatEnv->empty()) {
      formatValue = *formatEnv;
      formatWhere = "QUAMO_" + port + "_FORMAT";
    } else if (config.count(port + ".format") && config[port + ".format"].understood) {
      formatValue = config[port + ".format"].value;
      formatWhere = config[port + ".format"].where;
    }
    if (formatWhere.empty()) return;
    std::optional<PrintFormat> format = ParseFormat(formatValue);
    if (!format) {
      setup.errors.push_back({formatWhere, port + ".format = \"" + Printable(formatValue) +
                                               "\": the format is pcl, pdf or auto"});
      return;
    }
    // Set before the checks below, so a format that does not suit the destination is reported but
    // still stands in the setup.
    p.format = *format;
    // Device files and raw sockets take the PCL job only; a PDF file is a PDF.
    DestinationKind kind = p.destination.kind;
    // CUPS queues and IPP printers accept all three formats here, and Auto suits every kind.
    // "LPT1.format = pdf" without a destination is an error, as the default of LPT1 is device
    // files.
    bool pclOnly = kind == DestinationKind::Devices || kind == DestinationKind::Socket;
    if (pclOnly && p.format == PrintFormat::Pdf)
      setup.errors.push_back({formatWhere, port + ".format = pdf: " + port + " goes to " +
                                               Printable(p.destination.text) +
                                               ", which takes the PCL job only"});
    if (kind == DestinationKind::PdfFile && p.format == PrintFormat::Pcl)
      setup.errors.push_back({formatWhere, port + ".format = pcl: " + port + " writes a PDF file"});
  };
  // The errors come out in the order of the file's lines, followed by those of LPT1 and then of
  // LPT2. Nothing here adds to the warnings.
  setPort(setup.lpt1, "LPT1");
  setPort(setup.lpt2, "LPT2");
  return setup;
}

}  // namespace quamo::printers
