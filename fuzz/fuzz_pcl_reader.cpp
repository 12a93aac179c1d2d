// Any bytes as a PCL job: the reader and the PDF renderer neither crash nor give other
// than the pages asked for. The same bytes as an address file: the job the program
// builds from it reads back to the lines it printed, each where the layout puts it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "address/AddressFile.h"
#include "print/Envelopes.h"
#include "print/PrintJob.h"
#include "print/barcode/ZipCode.h"
#include "print/pcl/PclReader.h"
#include "print/pdf/EnvelopePdf.h"
#include "runtime/Numbers.h"
#include "shell/ErrorRecovery.h"

using namespace quamo;
namespace pdf = quamo::print::pdf;
namespace pcl = quamo::print::pcl;

namespace {

// Page objects of a cairo PDF, not counting the page tree ("/Type /Pages").
int PagesIn(const std::string& bytes) {
  int pages = 0;
  const std::string key = "/Type /Page";
  for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
    if (at + key.size() < bytes.size() && bytes[at + key.size()] != 's') ++pages;
  return pages;
}

void AnyJob(const std::string& bytes, int pages) {
  const pcl::PclPage page = pcl::ReadPclPage(bytes);
  if (page.text.size() > pcl::kMaxTextRuns || page.marks.size() > pcl::kMaxMarks)
    fuzz::Broken("more runs or marks than the reader keeps");
  for (const pcl::Mark& m : page.marks)
    if (!std::isfinite(m.xPt) || !std::isfinite(m.yPt) || !(m.widthPt > 0) || !(m.heightPt > 0))
      fuzz::Broken("a mark without a finite size");
  const pdf::JobPage asked = pdf::PageOfJob(bytes);
  if (asked.copies < 1 || asked.copies > 32767) fuzz::Broken("copies out of range");
  if (!(asked.widthPt > asked.heightPt)) fuzz::Broken("page not in the landscape view");
  std::string out;
  try {
    out = pdf::EnvelopePdf(bytes, pages, print::EnvelopeOf(static_cast<int16_t>(1 + pages % 6)));
  } catch (const std::runtime_error& e) {
    fuzz::Broken(std::string("no PDF: ") + e.what());
  }
  if (out.rfind("%PDF-", 0) != 0) fuzz::Broken("not a PDF");
  if (PagesIn(out) != pages) fuzz::Broken("PDF has " + std::to_string(PagesIn(out)) + " pages");
}

void ProgramJob(const std::string& bytes, uint8_t choice) {
  fuzz::Session s;
  runtime::InstallErrorHandler(shell::HandlerFor(s.program));
  s.dir.Write("QUAMO.ADD", bytes);
  print::PrintSettings& settings = s.program.settings;
  static const char* const sizes[] = {"6", "8", "10", "12", "13", "16", "24", "34"};
  try {
    address::SaveAddressFile(runtime::Files(), "QUAMO.ADD",
                             address::LoadAddressFile(runtime::Files(), "QUAMO.ADD"));
    const address::AddressLines lines =
        address::LoadAddressFile(runtime::Files(), "QUAMO.ADD").lines;
    settings.outputDevice = "QUAMO.PRT";
    settings.envelopeType = static_cast<int16_t>(1 + choice % 6);
    settings.typeface = choice & 0x40 ? "CG TIMES" : "UNIVERSE";
    settings.returnPointSize = sizes[(choice >> 3) & 7];
    settings.mailingPointSize = sizes[(choice >> 5) & 7];
    settings.barcode = print::barcode::ZipBarcode(lines);
    print::PrintEnvelope(runtime::Files(), settings);

    const pcl::PclPage page = pcl::ReadPclPage(s.dir.Read("QUAMO.PRT"));
    const print::EnvelopeLayout& layout = print::LayoutOf(settings.envelopeType);
    size_t run = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      if (run >= page.text.size()) fuzz::Broken("line " + std::to_string(i + 1) + " not read back");
      const pcl::TextRun& got = page.text[run++];
      // Control bytes go out as transparent print data, a run of their own on the
      // same baseline: the line is what its runs hold together.
      std::string text = got.bytes;
      while (run < page.text.size() && page.text[run].yPt == got.yPt)
        text += page.text[run++].bytes;
      const bool mailing = i >= 4;
      const std::string& size = mailing ? settings.mailingPointSize : settings.returnPointSize;
      const double left = 14.4 + 72.0 * (mailing ? layout.mailingLeft : layout.returnLeft);
      const double top = 36.0 + 72.0 * (mailing ? layout.mailingTop : layout.returnTop) +
                         (i % 4) * print::LineSpacing(size) * 1.5;
      // A line is cut only where no more of it can fall on the page, which no line of
      // the editor's 40 characters reaches; a longer one starts as the line does.
      const bool whole = text == lines[i];
      const bool cut = lines[i].size() > 40 && lines[i].starts_with(got.bytes);
      if (!whole && !cut) fuzz::Broken("line " + std::to_string(i + 1) + " read back changed");
      if (std::abs(got.xPt - left) > 1e-3 || std::abs(got.yPt - top) > 1e-3)
        fuzz::Broken("line " + std::to_string(i + 1) + " read back elsewhere");
      if (got.style.heightPt != runtime::NumericValue(size) ||
          (got.style.strokeWeight > 0) != mailing ||
          got.style.typeface != (choice & 0x40 ? 4101 : 4148) || got.style.direction != 0)
        fuzz::Broken("line " + std::to_string(i + 1) + " read back in another font");
    }
    if (run != page.text.size()) fuzz::Broken("text read back that the address does not have");
    const bool bars =
        !settings.barcode.empty() && settings.barcode[0] >= '0' && settings.barcode[0] <= '9';
    if (bars != !page.marks.empty()) fuzz::Broken("bars read back for " + settings.barcode);
    if (bars && page.marks.size() != 2 + 5 * settings.barcode.size())
      fuzz::Broken("bar count read back for " + settings.barcode);
  } catch (const runtime::FatalError& e) {
    fuzz::Broken("fatal error " + std::to_string(e.code) + " at " + e.place);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  AnyJob(bytes, 1 + choice % 3);
  ProgramJob(bytes, choice);
  return 0;
}
