#pragma once
// Which of a printer's media an envelope is printed on, found with libcups' own media
// matching through the link, and the forms in which a job asks the printer for it;
// never other media without saying so.
#include <string>
#include <vector>

#include "printers/PrinterLink.h"
#include "printers/PrinterServices.h"

namespace quamo::printers {

// The printer's media for an envelope, most wanted first: one loaded in the printer
// (media-col-ready) with its own source and type; else a size it supports (a custom size
// where it takes a range), with the type envelope (cardstock for the card) and a
// hand-fed source where it supports them.
struct MediaChoice {
  enum class Kind { None, Ready, Supported } kind = Kind::None;
  PrinterMedia media;   // the size as the printer gives it, and the source and type asked for
  std::string summary;  // "ready in by-pass-tray", "supported", "custom size", "not supported"
  bool offered() const { return kind != Kind::None; }
};
MediaChoice ChooseMedia(PrinterLink& link, const JobMedia& media);

// The hand-fed sources, the equivalent of the PCL job's manual envelope feed, in the
// order they are preferred.
inline constexpr const char* kHandFedSources[] = {"manual", "by-pass-tray", "envelope",
                                                  "alternate"};

// The forms a job asks for a chosen media in, the most exact first: the media-col with
// the printer's size and margins, the source and the type; the same without source and
// type; the envelope's media name. Empty when nothing is offered.
std::vector<JobOption> MediaForms(const MediaChoice& choice, const JobMedia& media);

// "the printer offers no Commercial #10 envelope (4.125 x 9.5 in)".
std::string NoSuchEnvelope(const JobMedia& media);

// How the printer offers each of `envelopes`, for --printers: "Commercial #10 ready in
// by-pass-tray; DL supported; Monarch (#7-3/4) not supported", or "unknown (why)" when
// the printer does not say.
std::string EnvelopesOffered(PrinterLink& link, const std::vector<JobMedia>& envelopes);

}  // namespace quamo::printers
