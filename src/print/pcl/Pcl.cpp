/*
 * Builds the byte strings of PCL commands and looks up page dimensions by PCL code. The builders
 * put their pieces together through the two Command helpers and hand back strings; nothing here
 * writes to a printer or keeps state, so the order of commands is the caller's to keep.
 * PrintedText is the one that takes arbitrary text, splitting it by IsControl and wrapping the
 * control runs with TransparentData.
 */
#include "print/pcl/Pcl.h"

namespace quamo::print::pcl {

namespace {

constexpr double kInch = 72.0;
constexpr double kMm = 72.0 / 25.4;

// Long edge first, because the view is landscape, while the names give the short edge first: code
// 81 is 9.5 by 4.125 in, so 684 by 297 points.
const PageSize kPageSizes[] = {
    {page::kExecutive, "na_executive_7.25x10.5in", 10.5 * kInch, 7.25 * kInch},
    {page::kLetter, "na_letter_8.5x11in", 11 * kInch, 8.5 * kInch},
    {page::kLegal, "na_legal_8.5x14in", 14 * kInch, 8.5 * kInch},
    {page::kA4, "iso_a4_210x297mm", 297 * kMm, 210 * kMm},
    {page::kMonarch, "na_monarch_3.875x7.5in", 7.5 * kInch, 3.875 * kInch},
    {page::kCommercial10, "na_number-10_4.125x9.5in", 9.5 * kInch, 4.125 * kInch},
    {page::kDl, "iso_dl_110x220mm", 220 * kMm, 110 * kMm},
    {page::kC5, "iso_c5_162x229mm", 229 * kMm, 162 * kMm},
    {page::kB5, "iso_b5_176x250mm", 250 * kMm, 176 * kMm},
};

std::string Command(std::string_view body) {
  std::string command(1, kEsc);
  command += body;
  return command;
}

// The capital parameter letter ends the sequence: "&l", "2" and 'A' give ESC&l2A.
std::string Command(std::string_view head, std::string_view value, char parameter) {
  std::string command = Command(head);
  command += value;
  command += parameter;
  return command;
}

}  // namespace

const PageSize* PageSizeOfCode(int code) {
  for (const PageSize& size : kPageSizes)
    if (size.code == code) return &size;
  return nullptr;
}

const PageSize& DefaultPageSize() {
  // Dereferenced unchecked, so the table must keep its Letter row.
  return *PageSizeOfCode(page::kLetter);
}

std::string Reset() {
  return Command("E");
}
std::string Orientation(int orientation) {
  return Command("&l", std::to_string(orientation), 'O');
}
std::string SymbolSetPc8() {
  return Command("(10U");
}
std::string FixedFont(int typefaceNumber) {
  // Lower-case letters chain the settings under one escape; only the final T closes it.
  return Command("(s1p1d12v0s3b", std::to_string(typefaceNumber), 'T');
}
std::string Copies(std::string_view count) {
  return Command("&l", count, 'X');
}
std::string PaperSource(int source) {
  return Command("&l", std::to_string(source), 'H');
}
std::string PageSizeCommand(int code) {
  return Command("&l", std::to_string(code), 'A');
}
std::string FontHeight(std::string_view points) {
  return Command("(s", points, 'V');
}
std::string LineSpacing(std::string_view index) {
  return Command("&l", index, 'C');
}
std::string StrokeWeight(int weight) {
  return Command("(s", std::to_string(weight), 'B');
}
std::string HorizontalPosition(std::string_view decipoints) {
  return Command("&a", decipoints, 'H');
}
std::string VerticalPosition(std::string_view decipoints) {
  return Command("&a", decipoints, 'V');
}
std::string TransparentData(std::string_view bytes) {
  // The count must equal the bytes that follow, or the printer would take text for commands or the
  // reverse.
  return Command("&p", std::to_string(bytes.size()), 'X') + std::string(bytes);
}

bool IsControl(unsigned char byte) {
  return byte < 32 || byte == 127;
}

std::string PrintedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    // The byte at i matches its own class, so each run holds at least one byte and the loop
    // advances. "A", ESC, BEL, "B" becomes A, ESC&p2X with the two bytes, then B.
    const bool control = IsControl(static_cast<unsigned char>(text[i]));
    while (end < text.size() && IsControl(static_cast<unsigned char>(text[end])) == control) ++end;
    const std::string_view run = text.substr(i, end - i);
    if (control)
      out += TransparentData(run);
    else
      out += run;
    i = end;
  }
  return out;
}

std::string RectangleWidth(std::string_view decipoints) {
  return Command("*c", decipoints, 'H');
}
std::string RectangleHeight(std::string_view decipoints) {
  return Command("*c", decipoints, 'V');
}
// Fills with the width and height sent before it.
std::string FillRectangle() {
  return Command("*c0P");
}

}  // namespace quamo::print::pcl
