#pragma once
// Reads back the PCL 5 commands the envelope job is made of and gives what a LaserJet
// puts on the page: text runs at their baseline origins and the raster's black dots
// as rectangles, in points on the landscape view (long edge horizontal, origin at the
// top left corner, y growing downwards). Commands it does not know are skipped, their
// data bytes included, so no byte sequence can derail it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "print/pcl/Pcl.h"

namespace quamo::print::pcl {

struct TextStyle {
  int typeface = typeface::kCourier;
  double heightPt = 12;
  int strokeWeight = 0;  // 0 medium, above 0 heavier
  int style = 0;         // 0 upright, 1 italic
  int direction = 0;     // print direction, degrees counterclockwise
  bool operator==(const TextStyle&) const = default;
};

struct TextRun {
  double xPt;  // left end of the baseline of the first glyph
  double yPt;
  TextStyle style;
  // Code page 437, each byte drawn as its glyph; control codes only where transparent
  // print data sent them. A run is cut where no more of it can fall on the page.
  std::string bytes;
};

// A filled rectangle: black raster dots side by side.
struct Mark {
  double xPt;
  double yPt;
  double widthPt;
  double heightPt;
};

// The first page the job marks; for a job that marks none, the page it selected last.
struct PclPage {
  const PageSize* size = &DefaultPageSize();
  int copies = 1;
  std::vector<TextRun> text;
  std::vector<Mark> marks;
};

// The advance width in points of `run` in its style, for the cursor after it. Called
// once for each run, when it is complete, in the order of `PclPage::text`.
using MeasureText = std::function<double(const TextRun&)>;

// Without `measure` the cursor does not move along the text, which only matters to a
// job that goes on writing after text without positioning first. Keeps at most
// kMaxTextRuns runs and kMaxMarks rectangles; the rest of a page beyond them is dropped.
PclPage ReadPclPage(std::string_view job, const MeasureText& measure = {});

constexpr size_t kMaxTextRuns = 4096;
constexpr size_t kMaxMarks = 65536;

}  // namespace quamo::print::pcl
