#pragma once
// The PCL 5 words the envelope job is written in and read back from: the page sizes a
// job selects, the typefaces, and the commands, each built in one place.
#include <string>
#include <string_view>

namespace quamo::print::pcl {

// The escape that starts every command.
inline constexpr char kEsc = '\x1b';

// A page size PCL selects with ESC&l<code>A, in the landscape view.
struct PageSize {
  int code;
  const char* pwgName;
  double widthPt;
  double heightPt;
};

namespace page {
inline constexpr int kExecutive = 1, kLetter = 2, kLegal = 3, kA4 = 26, kMonarch = 80;
inline constexpr int kCommercial10 = 81, kDl = 90, kC5 = 91, kB5 = 100;
}  // namespace page

// The size of `code`, or nullptr for a code PCL does not know (the printer then keeps
// the size it has).
const PageSize* PageSizeOfCode(int code);
// Letter, the size after a reset and of a job that selects none.
const PageSize& DefaultPageSize();

// Typeface numbers of ESC(s<n>T.
namespace typeface {
inline constexpr int kUnivers = 4148;
inline constexpr int kCgTimes = 4101;
inline constexpr int kCourier = 4099;  // the printer's own default
inline constexpr int kOldCourier = 3, kOldTimes = 5;
}  // namespace typeface

// Paper sources of ESC&l<n>H.
namespace source {
inline constexpr int kEject = 0;           // prints the page and takes no paper
inline constexpr int kManualEnvelope = 3;  // hand-fed envelope
}  // namespace source

// The commands; a value given as text is sent exactly as it is.
std::string Reset();                                          // ESC E
std::string Orientation(int orientation);                     // ESC&l<n>O
std::string SymbolSetPc8();                                   // ESC(10U
std::string FixedFont(int typefaceNumber);                    // ESC(s1p1d12v0s3b<n>T
std::string Copies(std::string_view count);                   // ESC&l<n>X
std::string PaperSource(int source);                          // ESC&l<n>H
std::string PageSizeCommand(int code);                        // ESC&l<n>A
std::string FontHeight(std::string_view points);              // ESC(s<n>V
std::string LineSpacing(std::string_view index);              // ESC&l<n>C, in 1/48 in
std::string StrokeWeight(int weight);                         // ESC(s<n>B
std::string HorizontalPosition(std::string_view decipoints);  // ESC&a<n>H
std::string VerticalPosition(std::string_view decipoints);    // ESC&a<n>V
// A black rectangle at the cursor, reaching right and down by its size in decipoints.
std::string RectangleWidth(std::string_view decipoints);   // ESC*c<n>H
std::string RectangleHeight(std::string_view decipoints);  // ESC*c<n>V
std::string FillRectangle();                               // ESC*c0P, solid black
std::string TransparentData(std::string_view bytes);       // ESC&p<n>X, then the bytes

// A byte a printer would act on rather than print: below 32, and 127.
bool IsControl(unsigned char byte);
// `text` (code page 437) as the printer is to print it: every run of control bytes
// through transparent print data, so that their glyphs are printed, as the screen shows
// them, and no byte of the text is a command; text without any comes back as it is.
std::string PrintedText(std::string_view text);

// Decipoints (the unit of ESC&a...H and ...V) in one inch.
inline constexpr double kDecipointsPerInch = 720.0;

}  // namespace quamo::print::pcl
