#include "printers/MediaChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quamo::printers {

namespace {

// Sizes within a millimetre are the same size (PWG rounds some inch sizes down).
constexpr int kSlackHmm = 100;

// The hand-fed sources, best first: the equivalent of the PCL job's manual envelope feed.
constexpr const char* kHandFed[] = {"manual", "by-pass-tray", "envelope", "alternate"};

// One dimension of a media-size: a value or a range "lower-upper".
struct Dimension {
  int low = -1, high = -1;
  bool Takes(int hmm) const {
    return low >= 0 && hmm >= low - kSlackHmm && hmm <= high + kSlackHmm;
  }
};

// The value after "name=" in an attribute's text, up to a blank or a closing brace.
std::string Member(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name + "="); at != std::string::npos;
       at = text.find(name + "=", at + 1)) {
    if (at > 0 && text[at - 1] != ' ' && text[at - 1] != '{') continue;
    const size_t from = at + name.size() + 1;
    const size_t end = text.find_first_of(" }", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  }
  return {};
}

Dimension DimensionOf(const std::string& value) {
  Dimension d;
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return d;
  char* end = nullptr;
  d.low = d.high = static_cast<int>(std::strtol(value.c_str(), &end, 10));
  if (end && *end == '-') d.high = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  return d;
}

struct Size {
  Dimension x, y;
  bool Fits(const JobMedia& m) const {
    return (x.Takes(m.xHmm) && y.Takes(m.yHmm)) || (x.Takes(m.yHmm) && y.Takes(m.xHmm));
  }
  bool Exact() const { return x.low == x.high && y.low == y.high; }
};

// The media-size of a media-col, or of a media-size-supported value.
Size SizeOf(const std::string& text) {
  return {DimensionOf(Member(text, "x-dimension")), DimensionOf(Member(text, "y-dimension"))};
}

bool Lists(const PrinterAttributes& printer, const char* name, const std::string& value) {
  auto it = printer.find(name);
  return it != printer.end() &&
         std::find(it->second.begin(), it->second.end(), value) != it->second.end();
}

std::string Collection(int x, int y, const std::string& source, const std::string& type) {
  std::string col =
      "{media-size={x-dimension=" + std::to_string(x) + " y-dimension=" + std::to_string(y) + "}";
  if (!source.empty()) col += " media-source=" + source;
  if (!type.empty()) col += " media-type=" + type;
  return col + "}";
}

}  // namespace

const std::vector<std::string>& MediaAttributes() {
  static const std::vector<std::string> names = {"media-col-ready",      "media-size-supported",
                                                 "media-col-database",   "media-source-supported",
                                                 "media-type-supported", "print-scaling-supported"};
  return names;
}

std::string NoSuchEnvelope(const JobMedia& media) {
  return "the printer offers no " + media.description;
}

MediaChoice ChooseMedia(const PrinterAttributes& printer, const JobMedia& media) {
  MediaChoice c;
  const bool scaling = Lists(printer, "print-scaling-supported", "none");
  auto finish = [&](std::string col, std::string summary) {
    c.offered = true;
    c.options.push_back({"media-col", std::move(col)});
    if (scaling) c.options.push_back({"print-scaling", "none"});
    c.summary = std::move(summary);
    return c;
  };
  if (auto ready = printer.find("media-col-ready"); ready != printer.end()) {
    for (const std::string& col : ready->second) {
      const Size size = SizeOf(col);
      if (!size.Exact() || !size.Fits(media)) continue;
      const std::string source = Member(col, "media-source");
      return finish(Collection(size.x.low, size.y.low, source, Member(col, "media-type")),
                    "ready" + (source.empty() ? std::string() : " in " + source));
    }
  }
  // The sizes the printer takes: its media-size-supported, and the media-size of each
  // entry of its media-col-database.
  std::vector<std::string> sizes;
  for (const char* name : {"media-size-supported", "media-col-database"})
    if (auto it = printer.find(name); it != printer.end())
      sizes.insert(sizes.end(), it->second.begin(), it->second.end());
  if (sizes.empty() && !printer.count("media-col-ready")) {
    // Nothing said about the media: the envelope's own size is asked for.
    return finish(Collection(media.xHmm, media.yHmm, "", ""), "size not listed");
  }
  {
    for (const std::string& value : sizes) {
      const Size size = SizeOf(value);
      if (!size.Fits(media)) continue;
      // An exact size as the printer writes it; a range takes the envelope's own.
      const bool exact = size.Exact();
      const int x = exact ? size.x.low : media.xHmm, y = exact ? size.y.low : media.yHmm;
      std::string source;
      for (const char* s : kHandFed)
        if (Lists(printer, "media-source-supported", s)) {
          source = s;
          break;
        }
      const std::string type =
          Lists(printer, "media-type-supported", media.mediaType) ? media.mediaType : "";
      return finish(Collection(x, y, source, type), exact ? "supported" : "custom size");
    }
  }
  c.summary = "not supported";
  return c;
}

}  // namespace quamo::printers
