#pragma once
// The envelope types, each said once: its name on the menu and line in the dialog, the
// page the PCL job selects for it and where the job puts the address blocks on that
// page, and the envelope itself.
#include <cstdint>
#include <span>
#include <string>

namespace quamo::print {

// Where the two address blocks go, in inches from the top left of the landscape page
// the job selects. Every returnLeft is at most 3.0 and every mailingLeft more.
struct EnvelopeLayout {
  float returnTop;
  float returnLeft;
  float mailingTop;
  float mailingLeft;
};

struct Envelope {
  int16_t type;          // 1 to 6, the number the dialog offers
  const char* menuName;  // "COM #10", shown on the menu
  const char* label;     // the dialog's line, "(1) = office #10 (4-1/8 x 9-1/2 in)"
  // The page-size code (print/pcl/Pcl.h) the job selects; 0 for none: the job then asks
  // for the manual feed a second time and the printer keeps its default, Letter.
  int pageSizeCode;
  EnvelopeLayout layout;
  // The envelope itself, landscape as held (long edge across).
  const char* name;          // "Commercial #10"
  double widthIn, heightIn;  // the long edge, the short edge
  const char* pwgMediaName;  // nullptr for a size that has no PWG name
  const char* sizeText;      // "4.125 x 9.5 in", short edge first as PWG names it
};

// Every type, in the order of their numbers.
std::span<const Envelope> Envelopes();
// The envelope of type 1 to 6; any other type is error 9 (subscript out of range).
const Envelope& EnvelopeOf(int16_t type);
// Its layout.
const EnvelopeLayout& LayoutOf(int16_t type);

// The media name a printer is asked for: the PWG name, or for a size without one the
// PWG custom form ("custom_pay-a-bill_3.5x6.625in").
std::string MediaNameOf(const Envelope& envelope);

// Where the page the job selects lies on the envelope a LaserJet feeds, in inches in
// the landscape view: a point (x, y) of the page is (x + dx, y + dy) on the envelope.
struct FeedOffset {
  double dxIn;
  double dyIn;
};
FeedOffset FeedOffsetOf(const Envelope& envelope);

}  // namespace quamo::print
