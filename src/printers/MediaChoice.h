#pragma once
// Which media a printer is asked for, for an envelope of a known size: from what the
// printer says it has (media-col-ready), else what it can take (media-size-supported),
// never other media without saying so.
#include <string>
#include <vector>

#include "printers/PrinterLink.h"
#include "printers/PrinterServices.h"

namespace quamo::printers {

// The printer attributes the choice reads.
const std::vector<std::string>& MediaAttributes();

struct MediaChoice {
  bool offered = false;            // false: the printer has no such envelope
  std::vector<JobOption> options;  // media-col (and print-scaling) for Create-Job
  std::string summary;             // "ready in by-pass-tray", "supported", "not supported"
};

// For `media` (its size known): a ready media of that size with its own source and type;
// else the size among the supported ones (media-size-supported and media-col-database; a
// custom size where the printer takes a range), with media-type envelope (cardstock for
// the card) and a source for hand-fed envelopes where the printer lists them; print-scaling none
// where supported. A printer that says nothing about its media is asked for the envelope's size as
// it is.
MediaChoice ChooseMedia(const PrinterAttributes& printer, const JobMedia& media);

// "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)".
std::string NoSuchEnvelope(const JobMedia& media);

}  // namespace quamo::printers
