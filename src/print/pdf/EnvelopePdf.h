#pragma once
// The envelope as a PDF, for printers that take no PCL and for a preview file.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/Envelopes.h"
#include "runtime/TextFile.h"

namespace quamo::print::pdf {

// What the PCL envelope job (exactly the bytes QUAMO.PRT gets) asks of the page.
struct JobPage {
  std::string pwgMediaName;  // "iso_c5_162x229mm", "na_number-10_4.125x9.5in",
                             // "iso_dl_110x220mm" or "na_letter_8.5x11in"
  double widthPt;            // landscape view: the long edge
  double heightPt;
  int copies;  // as the printer reads ESC&l<n>X; 1 when absent or 0
};
JobPage PageOfJob(std::string_view pclJob);

// The envelope a LaserJet prints from `pclJob` on `envelope`, as PDF bytes, with `pages`
// identical pages (a pdf: file gets one page per copy; a printer gets one page and the
// copies attribute). Each page is the envelope itself, landscape as held; what the job
// puts on its page is drawn where a LaserJet's envelope feed puts it on the envelope
// (print::FeedOffsetOf). The same input always gives the same bytes. Throws
// std::runtime_error with a readable message when it cannot (for example the needed
// fonts are missing).
//
// `fileLines` are the lines of the address file the job was written from, as
// runtime::ReadTextFile gives them. The job's lines follow them in their order; where
// a line of the job is the glyphs of one that holds characters code page 437 lacks
// (shown as "?"), the PDF draws the file's own characters in its place.
std::string EnvelopePdf(std::string_view pclJob, int pages, const Envelope& envelope,
                        const std::vector<runtime::TextLine>& fileLines = {});
// The envelopes of several jobs in one PDF, in their order, `pages` pages each: the same
// pages as EnvelopePdf gives for each job alone, job k with `fileLines[k]` where given.
std::string EnvelopesPdf(std::span<const std::string_view> pclJobs, int pages,
                         const Envelope& envelope,
                         std::span<const std::vector<runtime::TextLine>> fileLines = {});

// The characters the PDFs so far had to take from another font than the envelope's
// typeface (fontconfig's fallback), each named once in a run of the program, one line
// each: for the end of the run, when standard error is the user's again.
std::vector<std::string> FontFallbacks();

// The same PDF made an envelope at a time, its bytes handed to `sink` as cairo writes
// them, so a list of any length needs the memory of one envelope. A sink that throws
// stops the PDF: the writer throws the same.
class EnvelopePdfWriter {
 public:
  using Sink = std::function<void(std::string_view bytes)>;
  EnvelopePdfWriter(const Envelope& envelope, Sink sink);
  ~EnvelopePdfWriter();
  EnvelopePdfWriter(const EnvelopePdfWriter&) = delete;
  EnvelopePdfWriter& operator=(const EnvelopePdfWriter&) = delete;
  // The pages of one envelope job, with the lines it was written from as EnvelopePdf
  // takes them.
  void Add(std::string_view pclJob, int pages,
           const std::vector<runtime::TextLine>& fileLines = {});
  // Writes the end of the PDF (the fonts, the cross-reference table).
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quamo::print::pdf
