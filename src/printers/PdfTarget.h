#pragma once
// What a pdf: port's file would meet when the envelope is written there, found the way
// printing opens it, for the printers report.
#include <string>

namespace quamo::printers {

struct PdfTargetCheck {
  bool writable = false;
  std::string text;  // "the file X can be written", "X is a directory", ...
};

// Opens `path` as printing does and lets it go unwritten: nothing there changes.
PdfTargetCheck CheckPdfTarget(const std::string& path);

}  // namespace quamo::printers
