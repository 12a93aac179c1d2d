// Draws the program's screens from a scenario run on the test seams into SVG
// pictures for the manual: the envelope picture with the editor, and the main menu.
//   render_screens OUTPUT-DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/Cp437.h"
#include "runtime/Errors.h"
#include "shell/MainLoop.h"
#include "support/Seams.h"

namespace {

using namespace quamo;

// The PC text palette as a VGA shows it.
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                  "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

std::string Utf8(char32_t c) {
  std::string out;
  runtime::cp437::AppendUtf8(out, c);
  return out;
}

// Quotation marks can stay as they are, because the result is used as element text and not inside
// an attribute.
std::string Escape(char32_t c) {
  switch (c) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    default:
      return Utf8(c);
  }
}

// Draws all 80 x 25 cells as a picture of 720 x 450 units. SVG paints in document order, so the
// backgrounds go out in a pass of their own: a glyph reaching past its cell would otherwise be cut
// by the next cell's rectangle. Both colours index kPalette directly and must be 0 to 15.
void WriteSvg(const screen::Console& con, const std::string& path) {
  constexpr int kW = 9, kH = 18;
  std::ofstream out(path);
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << 80 * kW << "\" height=\""
      << 25 * kH << "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"15\">\n";
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const screen::Cell& cell = con.At(r, c);
      out << "<rect x=\"" << (c - 1) * kW << "\" y=\"" << (r - 1) * kH << "\" width=\"" << kW
          << "\" height=\"" << kH << "\" fill=\"" << kPalette[cell.bg] << "\"/>";
    }
  out << "\n";
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const screen::Cell& cell = con.At(r, c);
      // The ellipsis flag wins over the byte stored in the cell.
      char32_t glyph = cell.ellipsis ? U'\u2026' : runtime::cp437::ToUnicode(cell.ch);
      if (glyph == U' ') continue;
      // For text, y is the baseline, not the top: row 1 gets 14 and row 25 gets 446, which leaves
      // 4 units below for descenders. textLength holds each glyph to the cell width.
      out << "<text x=\"" << (c - 1) * kW << "\" y=\"" << r * kH - 4 << "\" fill=\""
          << kPalette[cell.fg] << "\" textLength=\"" << kW << "\">" << Escape(glyph) << "</text>";
    }
  out << "\n</svg>\n";
}

}  // namespace

// The directory must exist already, since std::ofstream creates files but no directories.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_screens OUTPUT-DIRECTORY\n");
    return 2;
  }
  std::string outDir = argv[1];
  test::Seams seams;
  screen::Console& console = seams.console;
  test::ScriptedKeyboard& keys = seams.keys;
  // 52200 seconds, which is 14:30:00.
  seams.clock.Set(14 * 3600 + 30 * 60);
  seams.dir.Write("CARLOAN.ADD",
                  "Ann Sender\r\n12 Side Road\r\nSpringfield IL 62704\r\n\r\nBob Receiver\r\n"
                  "Acme Loans Inc\r\n1 Main Street\r\nANYTOWN ST 12345-6789\r\n");

  // The editor on the mailing address as it starts there (in overtype), then the menu.
  keys.Wait(1.5).Extended(80).Extended(80).Extended(80).Extended(80);
  // Only queued here and run when the script gets this far, so it draws the console as it is at
  // that moment. The captured references stay valid because console and outDir outlive the run.
  keys.Then([&] { WriteSvg(console, outDir + "/editor.svg"); });
  for (int i = 0; i < 4; ++i) keys.Extended(80);
  keys.Wait(1.2);
  keys.Then([&] { WriteSvg(console, outDir + "/menu.svg"); });
  // Both exceptions are normal ways for the run to end; the pictures are written by the callbacks
  // during it, not afterwards.
  try {
    shell::RunQuamo(seams.program, "carloan");
  } catch (const test::ScriptEnded&) {
  } catch (const runtime::ProgramEnd&) {
  }
  return 0;
}
