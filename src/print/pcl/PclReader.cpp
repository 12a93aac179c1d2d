#include "print/pcl/PclReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quamo::print::pcl {

namespace {

constexpr double kInch = 72.0;
constexpr double kDecipoint = kInch / kDecipointsPerInch;

// The point (H 0, V 0) of a LaserJet's landscape page: the logical page begins 0.2 in
// from the left edge, and V counts from the top margin, 0.5 in down.
constexpr double kLeftOffset = 0.2 * kInch;
constexpr double kTopMargin = 0.5 * kInch;

constexpr double kLargestValue = 32767.9999;
constexpr size_t kMaxRowBytes = 8192;
// The narrowest advance of a glyph as a share of the font's height: none of the faces
// the envelope is drawn in has a narrower one.
constexpr double kNarrowestGlyph = 0.1;

struct Point {
  double x, y;
};

// The coordinate system of one print direction on the landscape view: x along the
// text, y towards the next line.
struct Frame {
  Point origin, ex, ey;
  Point At(double rx, double ry) const {
    return {origin.x + rx * ex.x + ry * ey.x, origin.y + rx * ex.y + ry * ey.y};
  }
  double X(Point p) const { return (p.x - origin.x) * ex.x + (p.y - origin.y) * ex.y; }
  double Y(Point p) const { return (p.x - origin.x) * ey.x + (p.y - origin.y) * ey.y; }
};

// Print directions turn counterclockwise; each keeps the margins at its own top left.
Frame FrameOf(int direction, const PageSize& page) {
  const double w = page.widthPt, h = page.heightPt;
  switch (direction) {
    case 90:
      return {{kTopMargin, h - kLeftOffset}, {0, -1}, {1, 0}};
    case 180:
      return {{w - kLeftOffset, h - kTopMargin}, {-1, 0}, {0, -1}};
    case 270:
      return {{w - kTopMargin, kLeftOffset}, {0, 1}, {-1, 0}};
    default:
      return {{kLeftOffset, kTopMargin}, {1, 0}, {0, 1}};
  }
}

// A parameter's value field: an optional sign, digits, an optional point and fraction.
struct Value {
  double number = 0;
  bool relative = false;  // written with a sign: a move from the cursor
  int Int() const { return static_cast<int>(number); }
};

// The white dots before the first black one of a byte, the leftmost dot its top bit.
int CountLeadingZeros(uint8_t b) {
  return b == 0 ? 8 : __builtin_clz(static_cast<unsigned>(b)) - 24;
}

// A rectangle of the raster that the next row may extend: its dots first to end, its
// rows firstRow to lastRow.
struct OpenRun {
  long first;
  long end;
  size_t mark;
  long firstRow;
  long lastRow;
};

class Reader {
 public:
  Reader(std::string_view job, const MeasureText& measure) : job_(job), measure_(measure) {
    Reset();
  }

  PclPage Read() {
    while (pos_ < job_.size() && !done_) {
      const auto c = static_cast<uint8_t>(job_[pos_++]);
      if (c == kEsc) {
        Escape();
      } else if (c == '\r') {
        FlushText();
        MoveTo(0, TextFrame().Y(cursor_));
      } else if (c == '\n') {
        FlushText();
        MoveTo(TextFrame().X(cursor_), TextFrame().Y(cursor_) + vmi_);
      } else if (c == '\f') {
        Eject();
        CursorHome();
      } else if (c >= 0x20) {
        AddText(job_.substr(pos_ - 1, 1));
      } else if (c == '\b' || c == '\t' || c == 0x0e || c == 0x0f) {
        // Backspace, tab and the shifts act on the cursor or the font the reader does
        // not follow; the text on either side stays apart.
        FlushText();
      }
      // Every other control code is neither printed nor acted on.
    }
    // A job that ends without ejecting its page still has it printed.
    Eject();
    if (!Marked()) {
      page_.size = lastSelected_;
      page_.copies = lastCopies_;
    }
    return std::move(page_);
  }

 private:
  bool Marked() const { return !page_.text.empty() || !page_.marks.empty(); }

  void Reset() {
    Eject();
    size_ = &DefaultPageSize();
    orientation_ = 0;
    direction_ = 0;
    copies_ = 1;
    vmi_ = kInch / 6;
    style_ = TextStyle{};
    resolution_ = 75;
    ruleWidth_ = ruleHeight_ = 0;
    compression_ = 0;
    presentation_ = 0;
    rasterOn_ = false;
    CursorHome();
  }

  // Prints the page if anything is on it; the first such page is the envelope.
  void Eject() {
    FlushText();
    EndRaster();
    if (!Marked() || done_) return;
    page_.size = size_;
    page_.copies = copies_;
    done_ = true;
  }

  Frame TextFrame() const { return FrameOf(direction_, *size_); }

  void MoveTo(double rx, double ry) { cursor_ = TextFrame().At(rx, ry); }

  // The first line of a fresh page: its baseline three quarters of a line below the
  // top margin.
  void CursorHome() { MoveTo(0, 0.75 * vmi_); }

  // Text that goes on the current run; only as much of it as can fall on the page is
  // kept, so a line of any length costs the same to draw.
  void AddText(std::string_view bytes) {
    if (pending_.empty()) {
      pendingAt_ = cursor_;
      pendingRoom_ = CharactersThatFit();
    }
    pending_.append(bytes.substr(0, pendingRoom_ - std::min(pendingRoom_, pending_.size())));
  }

  // How many characters from the cursor on can reach the page at most: the room up to
  // the page's edge in the print direction, over the narrowest glyph, and one more for
  // a glyph the edge cuts.
  size_t CharactersThatFit() const {
    const Frame f = TextFrame();
    const double room = f.ex.x > 0   ? size_->widthPt - cursor_.x
                        : f.ex.x < 0 ? cursor_.x
                        : f.ex.y > 0 ? size_->heightPt - cursor_.y
                                     : cursor_.y;
    if (!(room > 0)) return 0;
    return static_cast<size_t>(std::min(room / (kNarrowestGlyph * style_.heightPt), 1e6)) + 1;
  }

  void FlushText() {
    if (pending_.empty()) return;
    TextRun run{pendingAt_.x, pendingAt_.y, style_, std::move(pending_)};
    run.style.direction = direction_;
    pending_.clear();
    if (page_.text.size() >= kMaxTextRuns) return;
    const double width = measure_ ? measure_(run) : 0.0;
    page_.text.push_back(std::move(run));
    const Frame f = TextFrame();
    MoveTo(f.X(cursor_) + (std::isfinite(width) ? width : 0.0), f.Y(cursor_));
  }

  // ESC and what follows; pos_ is just after the ESC.
  void Escape() {
    FlushText();
    if (pos_ >= job_.size()) return;
    const auto c = static_cast<uint8_t>(job_[pos_]);
    if (c >= 0x21 && c <= 0x2f) {
      ++pos_;
      Parameterized(static_cast<char>(c));
    } else if (c >= 0x30 && c <= 0x7e) {
      ++pos_;
      if (c == 'E') Reset();
    }
    // Anything else after ESC is read as if the ESC were not there.
  }

  // ESC, the family character, an optional group character, then value and parameter
  // pairs: a lower-case parameter lets another pair follow, an upper-case one ends it.
  void Parameterized(char family) {
    char group = 0;
    if (pos_ < job_.size() && job_[pos_] >= 0x60 && job_[pos_] <= 0x7e) group = job_[pos_++];
    for (;;) {
      Value v;
      ReadValue(v);
      if (pos_ >= job_.size()) return;
      const char p = job_[pos_];
      const bool last = p >= 0x40 && p <= 0x5e;
      const bool more = p >= 0x60 && p <= 0x7e;
      // A malformed sequence ends where it breaks; that byte is read afresh.
      if (!last && !more) return;
      ++pos_;
      Command(family, group, more ? static_cast<char>(p - 0x20) : p, v);
      if (last || done_) return;
    }
  }

  void ReadValue(Value& v) {
    auto skipBlanks = [&] {
      while (pos_ < job_.size() && job_[pos_] == ' ') ++pos_;
    };
    skipBlanks();
    bool negative = false;
    if (pos_ < job_.size() && (job_[pos_] == '+' || job_[pos_] == '-')) {
      negative = job_[pos_] == '-';
      v.relative = true;
      ++pos_;
    }
    double number = 0;
    while (pos_ < job_.size() && job_[pos_] >= '0' && job_[pos_] <= '9') {
      if (number < 1e9) number = number * 10 + (job_[pos_] - '0');
      ++pos_;
    }
    if (pos_ < job_.size() && job_[pos_] == '.') {
      ++pos_;
      double scale = 0.1;
      while (pos_ < job_.size() && job_[pos_] >= '0' && job_[pos_] <= '9') {
        number += scale * (job_[pos_] - '0');
        scale *= 0.1;
        ++pos_;
      }
    }
    skipBlanks();
    number = std::min(number, kLargestValue);
    v.number = negative ? -number : number;
  }

  // The data bytes a command carries after it, as many as its value says and the job has.
  std::string_view Data(const Value& v) {
    const size_t wanted = v.number > 0 ? static_cast<size_t>(v.number) : 0;
    const size_t n = std::min(wanted, job_.size() - pos_);
    std::string_view data = job_.substr(pos_, n);
    pos_ += n;
    return data;
  }

  void Command(char family, char group, char param, const Value& v) {
    if (param == 'W') {
      std::string_view data = Data(v);
      if (family == '*' && group == 'b') RasterRow(data);
      return;
    }
    if (family == '&' && group == 'p' && param == 'X') {
      // Transparent print data: every byte printed as its glyph, control codes too.
      AddText(Data(v));
      return;
    }
    const int n = v.Int();
    if (family == '&' && group == 'l') {
      switch (param) {
        case 'O':
          if (n < 0 || n > 3) return;
          Eject();
          orientation_ = n;
          CursorHome();
          return;
        case 'A':
          if (const PageSize* size = PageSizeOfCode(n)) {
            Eject();
            size_ = lastSelected_ = size;
            CursorHome();
          }
          return;
        case 'H':
          // Every paper source command prints a marked page first; 0 only does that.
          if (n < 0) return;
          if (Marked()) {
            Eject();
            CursorHome();
          }
          return;
        case 'C':
          if (v.number >= 0) vmi_ = v.number * kInch / 48;
          return;
        case 'D':
          for (int lpi : {1, 2, 3, 4, 6, 8, 12, 16, 24, 48})
            if (n == lpi && v.number == lpi) vmi_ = kInch / lpi;
          return;
        case 'X':
          if (v.number < 0) return;
          copies_ = std::clamp(n, 1, 32767);
          lastCopies_ = copies_;
          return;
      }
      return;
    }
    if (family == '&' && group == 'a') {
      const Frame f = TextFrame();
      const double x = f.X(cursor_), y = f.Y(cursor_);
      const double d = v.number * kDecipoint;
      switch (param) {
        case 'H':
          MoveTo(v.relative ? x + d : d, y);
          return;
        case 'V':
          MoveTo(x, v.relative ? y + d : d);
          return;
        case 'P':
          if (n == v.number && (n == 0 || n == 90 || n == 180 || n == 270)) direction_ = n;
          return;
      }
      return;
    }
    if (family == '*' && group == 'p') {
      // PCL units, 300 to the inch unless a job says otherwise.
      const Frame f = TextFrame();
      const double x = f.X(cursor_), y = f.Y(cursor_);
      const double d = v.number * kInch / 300;
      if (param == 'X') MoveTo(v.relative ? x + d : d, y);
      if (param == 'Y') MoveTo(x, v.relative ? y + d : d);
      return;
    }
    if (family == '(' && group == 's') {
      switch (param) {
        case 'V':
          style_.heightPt = std::clamp(v.number, 0.25, 999.75);
          return;
        case 'B':
          style_.strokeWeight = std::clamp(n, -7, 7);
          return;
        case 'S':
          style_.style = n;
          return;
        case 'T':
          style_.typeface = n;
          return;
      }
      return;
    }
    // ESC(<set> picks the symbol set: the job picks PC-8, and every text byte is drawn as
    // its code page 437 glyph whatever set a job names.
    if (family == '*' && group == 't' && param == 'R') {
      for (int dpi : {75, 100, 150, 200, 300, 600})
        if (n == dpi) resolution_ = dpi;
      return;
    }
    if (family == '*' && group == 'r') {
      switch (param) {
        case 'F':
          if (n == 0 || n == 3) presentation_ = n;
          return;
        case 'A':
          StartRaster(n == 1);
          return;
        case 'B':
        case 'C':
          EndRaster();
          if (param == 'C') compression_ = 0;
          return;
      }
      return;
    }
    if (family == '*' && group == 'c') {
      // Rectangular area fill: the size in PCL units (A, B) or decipoints (H, V), then a
      // fill; only solid black (0) marks the page.
      const double units = std::max(0.0, v.number);
      switch (param) {
        case 'A':
          ruleWidth_ = units * kInch / 300;
          return;
        case 'B':
          ruleHeight_ = units * kInch / 300;
          return;
        case 'H':
          ruleWidth_ = units * kDecipoint;
          return;
        case 'V':
          ruleHeight_ = units * kDecipoint;
          return;
        case 'P':
          if (n == 0 && v.number == 0) FillRule();
          return;
      }
      return;
    }
    if (family == '*' && group == 'b') {
      if (param == 'M' && n >= 0 && n <= 3) compression_ = n;
      if (param == 'Y' && v.number > 0) {
        StartRaster(false);
        rasterRow_ += n;
        seed_.clear();
        CursorOnRaster();
      }
      return;
    }
  }

  double Dot() const { return kInch / resolution_; }

  // A filled rectangle at the cursor in the print direction; the cursor stays.
  void FillRule() {
    if (ruleWidth_ <= 0 || ruleHeight_ <= 0 || page_.marks.size() >= kMaxMarks) return;
    const Frame f = TextFrame();
    const double x = f.X(cursor_), y = f.Y(cursor_);
    const Point a = f.At(x, y), b = f.At(x + ruleWidth_, y + ruleHeight_);
    page_.marks.push_back(
        {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)});
  }

  void StartRaster(bool atCursor) {
    if (rasterOn_) return;
    // Presentation mode 3 lays rows along the physical page whatever the print direction.
    raster_ = FrameOf(presentation_ == 3 ? orientation_ * 90 : direction_, *size_);
    rasterLeft_ = atCursor ? raster_.X(cursor_) : 0.0;
    rasterTop_ = raster_.Y(cursor_);
    rasterRow_ = 0;
    rasterDot_ = Dot();
    seed_.clear();
    open_.clear();
    rasterOn_ = true;
  }

  // Ending the raster leaves the cursor at the left graphics margin of the next row.
  void EndRaster() {
    if (!rasterOn_) return;
    rasterOn_ = false;
    open_.clear();
    CursorOnRaster();
  }

  void CursorOnRaster() { cursor_ = raster_.At(rasterLeft_, rasterTop_ + rasterRow_ * rasterDot_); }

  // The row `data` gives, in row_; the seed row of the next one.
  void Decode(std::string_view data) {
    std::string& row = row_;
    row.clear();
    auto put = [&](char b, size_t count) {
      count = std::min(count, kMaxRowBytes - row.size());
      row.append(count, b);
    };
    switch (compression_) {
      case 0:
        row.assign(data.substr(0, kMaxRowBytes));
        break;
      case 1:  // pairs of a repeat count less one and a byte
        for (size_t i = 0; i + 1 < data.size(); i += 2)
          put(data[i + 1], static_cast<uint8_t>(data[i]) + 1u);
        break;
      case 2:  // PackBits
        for (size_t i = 0; i < data.size();) {
          const auto control = static_cast<int8_t>(data[i++]);
          if (control >= 0) {
            for (int k = 0; k <= control && i < data.size(); ++k) put(data[i++], 1);
          } else if (control != -128 && i < data.size()) {
            put(data[i++], static_cast<size_t>(1 - control));
          }
        }
        break;
      case 3: {  // delta row: replacements in the row before
        row = seed_;
        size_t column = 0;
        for (size_t i = 0; i < data.size();) {
          const auto command = static_cast<uint8_t>(data[i++]);
          const int count = (command >> 5) + 1;
          size_t offset = command & 0x1f;
          if (offset == 0x1f) {
            while (i < data.size()) {
              const auto more = static_cast<uint8_t>(data[i++]);
              offset += more;
              if (more != 0xff) break;
            }
          }
          column += offset;
          for (int k = 0; k < count && i < data.size(); ++k, ++column, ++i) {
            if (column >= kMaxRowBytes) continue;
            if (row.size() <= column) row.resize(column + 1, '\0');
            row[column] = data[i];
          }
        }
        break;
      }
    }
    seed_.assign(row);
  }

  // One raster row: each run of black dots extends the rectangle of the same run in the
  // row before, or begins one.
  // The rows are scanned a byte at a time: white bytes are passed over whole, and a
  // run's ends are found by counting the bits of the byte it starts or ends in.
  void RasterRow(std::string_view data) {
    StartRaster(false);
    Decode(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(row_.data());
    const size_t size = row_.size();
    // The runs of this row, left to right, matched against those of the row before,
    // which are in the same order.
    next_.clear();
    size_t before = 0;
    size_t i = 0;
    int bit = 0;  // the first dot of bytes[i] not yet scanned
    while (i < size) {
      // The start of the next black dot.
      const uint8_t rest = static_cast<uint8_t>(bytes[i] << bit);
      if (rest == 0) {
        ++i;
        bit = 0;
        continue;
      }
      bit += CountLeadingZeros(rest);
      const long first = static_cast<long>(i * 8 + bit);
      // Its end: the first white dot after it.
      for (;;) {
        const uint8_t inverted = static_cast<uint8_t>(~bytes[i] << bit);
        if (inverted != 0) {
          bit += CountLeadingZeros(inverted);
          break;
        }
        ++i;
        bit = 0;
        if (i == size) break;
      }
      const long end = static_cast<long>(i * 8 + bit);
      while (before < open_.size() && open_[before].first < first) ++before;
      AddRun(first, end, before < open_.size() ? &open_[before] : nullptr);
    }
    open_.swap(next_);
    ++rasterRow_;
    CursorOnRaster();
  }

  // A run of this row continues the same run of the row before (`above`, when it starts
  // where this one does) or begins a rectangle.
  void AddRun(long first, long end, const OpenRun* above) {
    if (above != nullptr && above->first == first && above->end == end &&
        above->lastRow == rasterRow_ - 1) {
      page_.marks[above->mark] = MarkOf(first, end, above->firstRow, rasterRow_ + 1);
      next_.push_back({first, end, above->mark, above->firstRow, rasterRow_});
      return;
    }
    if (page_.marks.size() >= kMaxMarks) return;
    next_.push_back({first, end, page_.marks.size(), rasterRow_, rasterRow_});
    page_.marks.push_back(MarkOf(first, end, rasterRow_, rasterRow_ + 1));
  }

  Mark MarkOf(long firstDot, long endDot, long firstRow, long endRow) const {
    const Point a =
        raster_.At(rasterLeft_ + firstDot * rasterDot_, rasterTop_ + firstRow * rasterDot_);
    const Point b = raster_.At(rasterLeft_ + endDot * rasterDot_, rasterTop_ + endRow * rasterDot_);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }

  std::string_view job_;
  const MeasureText& measure_;
  size_t pos_ = 0;
  bool done_ = false;
  PclPage page_;
  const PageSize* lastSelected_ = &DefaultPageSize();
  int lastCopies_ = 1;

  const PageSize* size_ = &DefaultPageSize();
  int orientation_ = 0;
  int direction_ = 0;
  int copies_ = 1;
  double vmi_ = kInch / 6;
  TextStyle style_;
  Point cursor_{};
  std::string pending_;
  Point pendingAt_{};
  size_t pendingRoom_ = 0;

  double ruleWidth_ = 0;
  double ruleHeight_ = 0;
  int resolution_ = 75;
  int compression_ = 0;
  int presentation_ = 0;
  bool rasterOn_ = false;
  Frame raster_{};
  double rasterLeft_ = 0;
  double rasterTop_ = 0;
  double rasterDot_ = 1;
  long rasterRow_ = 0;
  std::string seed_;
  std::string row_;
  std::vector<OpenRun> open_;  // the rectangles the last row's runs extend, left to right
  std::vector<OpenRun> next_;
};

}  // namespace

PclPage ReadPclPage(std::string_view job, const MeasureText& measure) {
  return Reader(job, measure).Read();
}

}  // namespace quamo::print::pcl
