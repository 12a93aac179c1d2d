#include "print/Envelopes.h"

#include <string>

#include "print/pcl/Pcl.h"
#include "runtime/Errors.h"

namespace quamo::print {

namespace {

using namespace pcl::page;

// clang-format off
constexpr Envelope kEnvelopes[] = {
    {1, "COM #10", "(1) = office #10 (4-1/8 x 9-1/2 in)",
     kC5, {1.0f, 0.125f, 3.1f, 3.1f},
     "Commercial #10", 9.5, 4.125, "na_number-10_4.125x9.5in", "4.125 x 9.5 in"},
    {2, "COM #9", "(2) = office #9  (3-7/8 x 8-7/8 in)",
     kCommercial10, {0.125f, 1.0f, 1.7f, 4.2f},
     "Commercial #9", 8.875, 3.875, "na_number-9_3.875x8.875in", "3.875 x 8.875 in"},
    {3, "COM #7", "(3) = office #7-3/4 (3-7/8 x 7-1/2 in)",
     kCommercial10, {0.125f, 2.25f, 1.625f, 4.75f},
     "Monarch (#7-3/4)", 7.5, 3.875, "na_monarch_3.875x7.5in", "3.875 x 7.5 in"},
    {4, "DL", "(4) = dl (110 x 220 mm or 4-1/2 x 8-3/4 in)",
     kDl, {0.125f, 0.125f, 1.75f, 3.5f},
     "DL", 220 / 25.4, 110 / 25.4, "iso_dl_110x220mm", "110 x 220 mm"},
    {5, "BILL", "(5) = pay-a-bill (3-1/2 x 6-5/8)",
     kCommercial10, {0.125f, 2.95f, 1.7f, 5.1f},
     "pay-a-bill", 6.625, 3.5, nullptr, "3.5 x 6.625 in"},
    {6, "ONE FOLD", "(6) = one fold (5-3/4 x 8-3/4) for laser cards",
     0, {1.5f, 2.5f, 4.25f, 5.75f},
     "folded laser card", 8.75, 5.75, nullptr, "5.75 x 8.75 in"},
};
// clang-format on

}  // namespace

std::span<const Envelope> Envelopes() {
  return kEnvelopes;
}

const Envelope& EnvelopeOf(int16_t type) {
  if (type < 1 || type > 6) throw runtime::ProgramError(runtime::code::kSubscriptOutOfRange);
  return kEnvelopes[type - 1];
}

const EnvelopeLayout& LayoutOf(int16_t type) {
  return EnvelopeOf(type).layout;
}

std::string MediaNameOf(const Envelope& envelope) {
  if (envelope.pwgMediaName) return envelope.pwgMediaName;
  std::string name = envelope.type == 5 ? "pay-a-bill" : "laser-card";
  auto inches = [](double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  return "custom_" + name + "_" + inches(envelope.heightIn) + "x" + inches(envelope.widthIn) + "in";
}

// A LaserJet feeds an envelope leading edge first, centred across its paper path; in the
// landscape view the leading edge is the page's right-hand edge. So the page the job
// selects lies on the envelope with their right-hand edges together and their middles
// level: dx = envelope width - page width, dy = (envelope height - page height) / 2.
// Only this feed makes every layout fit the envelope it names (with the page's top-left
// corner on the envelope's, the #10 mailing block would run off the bottom edge and the
// Monarch's and the pay-a-bill's off the right edge).
//
//   type  envelope (landscape)        page                    dx in    dy in
//   1     #10 9.5 x 4.125 in          C5 9.0157 x 6.3780 in   +0.4843  -1.1265
//   2     #9 8.875 x 3.875 in         Com-10 9.5 x 4.125 in   -0.625   -0.125
//   3     Monarch 7.5 x 3.875 in      Com-10                  -2.0     -0.125
//   4     DL 220 x 110 mm             DL                       0        0
//   5     pay-a-bill 6.625 x 3.5 in   Com-10                  -2.875   -0.3125
//   6     card 8.75 x 5.75 in         Letter 11 x 8.5 in      -2.25    -1.375
FeedOffset FeedOffsetOf(const Envelope& envelope) {
  const pcl::PageSize* page =
      envelope.pageSizeCode ? pcl::PageSizeOfCode(envelope.pageSizeCode) : nullptr;
  if (page == nullptr) page = &pcl::DefaultPageSize();
  constexpr double kPointsPerInch = 72.0;
  return {envelope.widthIn - page->widthPt / kPointsPerInch,
          (envelope.heightIn - page->heightPt / kPointsPerInch) / 2};
}

}  // namespace quamo::print
