#include "print/pdf/EnvelopePdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <langinfo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "print/pcl/PclReader.h"
#include "runtime/Cp437.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAMO_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUAMO_HAS_ADDRESS_SANITIZER
#define QUAMO_HAS_ADDRESS_SANITIZER 0
#endif

namespace quamo::print::pdf {

using pcl::Mark;
using pcl::PclPage;
using pcl::ReadPclPage;
using pcl::TextRun;
using pcl::TextStyle;

namespace {

// A PCL parameter's limit, and so the most copies a job can ask for.
constexpr int kMaxPages = 32767;

// The metadata date of every envelope, so that the same job gives the same bytes.
constexpr const char* kFixedDate = "2000-01-01T00:00:00Z";

// Neither kerning nor ligatures: a LaserJet advances each glyph by its own width.
constexpr const char* kFontFeatures = "liga=0, clig=0, dlig=0, kern=0";

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Freer<cairo_destroy>>;
using FontDescriptionPtr =
    std::unique_ptr<PangoFontDescription, Freer<pango_font_description_free>>;
using GObjectPtr = std::unique_ptr<void, Freer<g_object_unref>>;
using ItemPtr = std::unique_ptr<PangoItem, Freer<pango_item_free>>;
using GlyphStringPtr = std::unique_ptr<PangoGlyphString, Freer<pango_glyph_string_free>>;

// The faces of fonts-liberation2 closest to the printer's typefaces, by width and design.
const char* FamilyOf(int typeface) {
  switch (typeface) {
    case pcl::typeface::kCgTimes:
    case pcl::typeface::kOldTimes:
      return "Liberation Serif";
    case pcl::typeface::kCourier:
    case pcl::typeface::kOldCourier:
      return "Liberation Mono";
    default:  // Univers, and a face the reader does not know
      return "Liberation Sans";
  }
}

bool IsBold(const TextStyle& style) {
  return style.strokeWeight > 0;
}

bool IsItalic(const TextStyle& style) {
  const int slant = style.style % 4;
  return slant == 1 || slant == 2;
}

FontDescriptionPtr DescriptionOf(const TextStyle& style) {
  FontDescriptionPtr desc(pango_font_description_new());
  // set_family takes the name as it is; the last word is never read as a style.
  pango_font_description_set_family(desc.get(), FamilyOf(style.typeface));
  pango_font_description_set_weight(desc.get(),
                                    IsBold(style) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc.get(),
                                   IsItalic(style) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // In the PDF's user space one unit is one point.
  pango_font_description_set_absolute_size(desc.get(), style.heightPt * PANGO_SCALE);
  return desc;
}

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char byte : cp437)
    runtime::cp437::AppendUtf8(out, runtime::cp437::ToUnicode(static_cast<uint8_t>(byte)));
  return out;
}

// The text the PDF draws for each run of the job, in the job's order: where the run is
// the glyphs of a line that holds characters code page 437 lacks, those characters of
// the file's own line, else the run's glyphs. The job prints the file's lines in their
// order, and a line may come as several runs (apart at its control bytes, cut where it
// leaves the page): a run is the next piece of the line the last one came from, or the
// start of the first line after it that begins with it.
class FileText {
 public:
  explicit FileText(const std::vector<runtime::TextLine>& lines) : lines_(lines) {}
  std::string Of(const std::string& bytes) {
    if (offset_ > 0 && lines_[line_].text.compare(offset_, bytes.size(), bytes) == 0)
      return Piece(bytes);
    for (size_t i = offset_ > 0 ? line_ + 1 : line_; i < lines_.size(); ++i) {
      if (!lines_[i].text.starts_with(bytes)) continue;
      line_ = i;
      offset_ = 0;
      return Piece(bytes);
    }
    return Utf8Of(bytes);
  }

 private:
  // The next `bytes.size()` characters of the current line: one byte of its glyphs
  // stands for one character of the file's line. A control byte stays its glyph, as
  // the job's transparent data prints it.
  std::string Piece(const std::string& bytes) {
    const std::string& original = lines_[line_].original;
    if (offset_ == 0) byte_ = 0;
    offset_ += bytes.size();
    if (original.empty()) return Utf8Of(bytes);
    std::string text;
    for (size_t n = 0; n < bytes.size() && byte_ < original.size(); ++n) {
      const size_t start = byte_;
      runtime::cp437::NextCharacter(original, byte_);
      const auto first = static_cast<uint8_t>(original[start]);
      if (first < 0x20 || first == 0x7f)
        text += Utf8Of(bytes.substr(n, 1));
      else
        text.append(original, start, byte_ - start);
    }
    return text;
  }

  const std::vector<runtime::TextLine>& lines_;
  size_t line_ = 0;    // the line the last run came from
  size_t offset_ = 0;  // how many of its glyphs the runs so far took; 0 before the first
  size_t byte_ = 0;    // where they end in the file's line
};

// "U+4E2D".
std::string CodeOf(gunichar c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

// The family of the font pango set the character at byte `index` of the line in.
std::string FamilyAt(PangoLayoutLine* line, int index) {
  for (GSList* l = line ? line->runs : nullptr; l != nullptr; l = l->next) {
    const PangoItem* item = static_cast<PangoLayoutRun*>(l->data)->item;
    if (index < item->offset || index >= item->offset + item->length) continue;
    if (item->analysis.font == nullptr) return {};
    FontDescriptionPtr used(pango_font_describe(item->analysis.font));
    const char* family = pango_font_description_get_family(used.get());
    return family ? family : "";
  }
  return {};
}

// The font machinery lives as long as the program: loading the fonts is the slow part,
// and pango's objects are not to be shared between threads, hence the lock.
struct Fonts {
  std::mutex lock;
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  std::map<std::string, PangoFont*> faces;  // each face checked, by family and style
  std::set<gunichar> noted;                 // the characters named in `fallbacks`
  std::vector<std::string> fallbacks;

  Fonts() {
    map = pango_cairo_font_map_new();
    context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72.0);
    pango_context_set_round_glyph_positions(context, FALSE);
  }

  // fontconfig answers every name with some font: make sure it is the face asked for.
  PangoFont* Check(const TextStyle& style) {
    FontDescriptionPtr wanted = DescriptionOf(style);
    std::string key = pango_font_description_get_family(wanted.get());
    key += IsBold(style) ? " Bold" : "";
    key += IsItalic(style) ? " Italic" : "";
    if (auto face = faces.find(key); face != faces.end()) return face->second;
    PangoFont* font = pango_font_map_load_font(map, context, wanted.get());
    if (font == nullptr)
      throw std::runtime_error("the envelope PDF needs the font " + key +
                               " (Debian package fonts-liberation2), but fontconfig offers no "
                               "font at all");
    GObjectPtr owner(font);
    FontDescriptionPtr got(pango_font_describe(font));
    const char* family = pango_font_description_get_family(got.get());
    const std::string loaded = family ? family : "";
    const bool boldOk =
        !IsBold(style) || pango_font_description_get_weight(got.get()) >= PANGO_WEIGHT_BOLD;
    if (g_ascii_strcasecmp(loaded.c_str(), pango_font_description_get_family(wanted.get())) != 0 ||
        !boldOk)
      throw std::runtime_error("the envelope PDF needs the font " + key +
                               " (Debian package fonts-liberation2), but fontconfig offers " +
                               (loaded.empty() ? std::string("none") : loaded) +
                               (boldOk ? "" : " without its bold face"));
    faces[key] = font;
    owner.release();  // kept with the face for the life of the program
    return font;
  }

  // Names each character of `text` that `face` lacks, the first time one is met.
  void NoteFallbacks(PangoFont* face, PangoLayout* layout, const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0 && c < 0x7f; })) return;
    FontDescriptionPtr described(pango_font_describe(face));
    const std::string faceName = pango_font_description_get_family(described.get());
    for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
      const gunichar c = g_utf8_get_char(p);
      if (noted.count(c) || pango_font_has_char(face, c)) continue;
      noted.insert(c);
      // A control character is named only by its code: the line goes to a terminal.
      const std::string character =
          g_unichar_isprint(c)
              ? "\"" + std::string(p, static_cast<const char*>(g_utf8_next_char(p))) + "\" "
              : "";
      const std::string used =
          FamilyAt(pango_layout_get_line_readonly(layout, 0), static_cast<int>(p - text.c_str()));
      fallbacks.push_back(faceName + " has no " + character + "(" + CodeOf(c) + "): " +
                          (used.empty() || used == faceName ? "no installed font has it either"
                                                            : "drawn in " + used));
    }
  }

  // One run of text as one line of a layout, checked, and without kerning or ligatures;
  // `text` is what it shows, in UTF-8.
  GObjectPtr Layout(const TextRun& run, const std::string& text) {
    PangoFont* face = Check(run.style);
    PangoLayout* layout = pango_layout_new(context);
    GObjectPtr owner(layout);
    FontDescriptionPtr desc = DescriptionOf(run.style);
    pango_layout_set_font_description(layout, desc.get());
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_font_features_new(kFontFeatures));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    NoteFallbacks(face, layout, text);
    return owner;
  }
};

Fonts& SharedFonts() {
  static Fonts* fonts = new Fonts;  // never freed: fontconfig's caches outlive it anyway
  return *fonts;
}

void ThrowOnCairoError(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cairo could not make the envelope PDF: ") +
                             cairo_status_to_string(status));
}

PangoLayoutLine* LineOf(const GObjectPtr& layout) {
  return pango_layout_get_line_readonly(static_cast<PangoLayout*>(layout.get()), 0);
}

// One run of text as the envelope draws it: a line of a layout, or the same glyphs set
// without one (see SimpleText).
struct DrawnText {
  GObjectPtr layout;
  std::string text;
  ItemPtr item;
  GlyphStringPtr glyphs;

  double Width() const {
    if (!layout) {
      PangoGlyphUnit width = 0;
      for (int i = 0; i < glyphs->num_glyphs; ++i) width += glyphs->glyphs[i].geometry.width;
      return static_cast<double>(width) / PANGO_SCALE;
    }
    PangoRectangle logical;
    pango_layout_line_get_extents(LineOf(layout), nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
  }

  // At the current point, the left end of the baseline.
  void Show(cairo_t* cr) const {
    if (!layout) {
      PangoGlyphItem run{item.get(), glyphs.get(), 0, 0, 0};
      pango_cairo_show_glyph_item(cr, text.c_str(), &run);
    } else if (PangoLayoutLine* line = LineOf(layout)) {
      pango_cairo_show_layout_line(cr, line);
    }
  }
};

// Printable ASCII in a face that has every character of it: without kerning and
// ligatures each character is one glyph advanced by its own width whatever stands
// beside it, so a run's glyphs are those of its characters laid out alone, and the
// glyphs pango gives each character once can be set for every run without laying the
// run out again. Anything else is laid out whole.
class SimpleText {
 public:
  static bool Covers(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  }

  SimpleText() = default;
  SimpleText(const SimpleText&) = delete;
  SimpleText& operator=(const SimpleText&) = delete;
  ~SimpleText() {
    if (analysis_.font != nullptr) g_object_unref(analysis_.font);
  }

  // The run's glyphs, or nothing where a character is not set alone as one glyph of
  // the run's face.
  template <typename LayOut>
  std::optional<DrawnText> Of(const LayOut& layout, const std::string& text) {
    for (char c : text)
      if (!Learn(layout, c)) return std::nullopt;
    DrawnText drawn;
    drawn.text = text;
    drawn.item.reset(pango_item_new());
    PangoItem* item = drawn.item.get();
    item->offset = 0;
    item->length = static_cast<int>(text.size());
    item->num_chars = item->length;
    item->analysis = analysis_;
    g_object_ref(item->analysis.font);
    drawn.glyphs.reset(pango_glyph_string_new());
    PangoGlyphString* glyphs = drawn.glyphs.get();
    pango_glyph_string_set_size(glyphs, item->length);
    for (int i = 0; i < item->length; ++i) {
      glyphs->glyphs[i] = glyphs_[static_cast<unsigned char>(text[i]) - 0x20];
      glyphs->log_clusters[i] = i;
    }
    return drawn;
  }

 private:
  enum class Known : uint8_t { kNotYet, kAlone, kNot };

  // Lays `c` out alone the first time it is asked for: is it one glyph of the face the
  // first character was set in, at no offset?
  template <typename LayOut>
  bool Learn(const LayOut& layout, char c) {
    const size_t index = static_cast<unsigned char>(c) - 0x20;
    if (known_[index] != Known::kNotYet) return known_[index] == Known::kAlone;
    known_[index] = Known::kNot;
    GObjectPtr alone = layout(std::string(1, c));
    PangoLayoutLine* line = LineOf(alone);
    if (line == nullptr || line->runs == nullptr || line->runs->next != nullptr) return false;
    const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
    const PangoAnalysis& analysis = run->item->analysis;
    if (run->glyphs->num_glyphs != 1 || analysis.font == nullptr || analysis.level != 0 ||
        run->y_offset != 0 || run->start_x_offset != 0 || run->end_x_offset != 0)
      return false;
    const PangoGlyphInfo& glyph = run->glyphs->glyphs[0];
    if (glyph.geometry.x_offset != 0 || glyph.geometry.y_offset != 0 ||
        (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0)
      return false;
    if (analysis_.font == nullptr) {
      analysis_ = analysis;
      analysis_.extra_attrs = nullptr;
      g_object_ref(analysis_.font);
    } else if (analysis.font != analysis_.font || analysis.gravity != analysis_.gravity ||
               analysis.flags != analysis_.flags) {
      return false;
    }
    glyphs_[index] = glyph;
    known_[index] = Known::kAlone;
    return true;
  }

  PangoAnalysis analysis_{};
  std::array<Known, 0x5f> known_{};
  std::array<PangoGlyphInfo, 0x5f> glyphs_{};
};

}  // namespace

// For builds with LeakSanitizer: pango 1.50 drops fontconfig patterns it made for each
// new font description (one per face and size, so a few in a run) without freeing
// them. They are fontconfig's allocations; quamo's own are still checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
// The list of suppressions used would otherwise be written to standard error at every
// end of the program, which the tests read as the program's own words.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}

// cairo writes every number of a PDF page through snprintf, "%f" or "%.*f" (eight for
// each bar of a bar code), and glibc's conversion of a double is a third of the time a
// list's PDF takes. std::to_chars gives the same digits, rounded as printf rounds them,
// at a fraction of the cost, so those two formats of one finite double (and "%.18f",
// which cairo uses below 0.1) are written by it where the decimal point is '.'; every
// other format, locale and case goes to glibc's own. glibc's fortified snprintf is the
// one cairo calls; the program's definition is the one the dynamic linker binds it to.
// The sanitizers have their own, so their builds keep glibc's.
#if !defined(__SANITIZE_ADDRESS__) && !QUAMO_HAS_ADDRESS_SANITIZER
extern "C" int __vsnprintf_chk(char* s, size_t maxlen, int flag, size_t slen, const char* format,
                               va_list ap);

namespace {

// The precision of a format that is one fixed conversion of a double, or -1; "%.*f" takes
// it from the arguments (-2).
int FixedPrecision(const char* format) {
  if (std::strcmp(format, "%f") == 0) return 6;
  if (std::strcmp(format, "%.*f") == 0) return -2;
  if (std::strcmp(format, "%.18f") == 0) return 18;
  return -1;
}

bool DecimalPointIsDot() {
  const char* radix = nl_langinfo(RADIXCHAR);
  return radix != nullptr && radix[0] == '.' && radix[1] == '\0';
}

}  // namespace

extern "C" int __snprintf_chk(char* s, size_t maxlen, int flag, size_t slen, const char* format,
                              ...) {
  va_list ap;
  va_start(ap, format);
  int precision = slen >= maxlen ? FixedPrecision(format) : -1;
  if (precision != -1) {
    va_list args;
    va_copy(args, ap);
    if (precision == -2) precision = va_arg(args, int);
    const double value = va_arg(args, double);
    va_end(args);
    char digits[128];
    if (precision >= 0 && precision <= 30 && std::isfinite(value) && std::fabs(value) < 1e40 &&
        DecimalPointIsDot()) {
      const auto [end, error] =
          std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
      if (error == std::errc()) {
        va_end(ap);
        const auto length = static_cast<size_t>(end - digits);
        if (maxlen > 0) {
          const size_t kept = std::min(length, maxlen - 1);
          std::memcpy(s, digits, kept);
          s[kept] = '\0';
        }
        return static_cast<int>(length);
      }
    }
  }
  const int written = __vsnprintf_chk(s, maxlen, flag, slen, format, ap);
  va_end(ap);
  return written;
}
#endif

JobPage PageOfJob(std::string_view pclJob) {
  const PclPage page = ReadPclPage(pclJob);
  return {page.size->pwgName, page.size->widthPt, page.size->heightPt, page.copies};
}

std::vector<std::string> FontFallbacks() {
  Fonts& fonts = SharedFonts();
  std::lock_guard<std::mutex> hold(fonts.lock);
  return fonts.fallbacks;
}

std::string EnvelopePdf(std::string_view pclJob, int pages, const Envelope& envelope,
                        const std::vector<runtime::TextLine>& fileLines) {
  const std::string_view one[] = {pclJob};
  return EnvelopesPdf(one, pages, envelope, {&fileLines, 1});
}

std::string EnvelopesPdf(std::span<const std::string_view> pclJobs, int pages,
                         const Envelope& envelope,
                         std::span<const std::vector<runtime::TextLine>> fileLines) {
  static const std::vector<runtime::TextLine> kNoLines;
  std::string pdf;
  EnvelopePdfWriter writer(envelope, [&pdf](std::string_view bytes) { pdf.append(bytes); });
  for (size_t job = 0; job < pclJobs.size(); ++job)
    writer.Add(pclJobs[job], pages, job < fileLines.size() ? fileLines[job] : kNoLines);
  writer.Finish();
  return pdf;
}

struct EnvelopePdfWriter::State {
  Sink sink;
  std::exception_ptr failure;  // what the sink threw inside cairo
  SurfacePtr surface;
  CairoPtr cr;
  // The lines every envelope of a list repeats (the return address) are set once.
  std::map<std::string, GObjectPtr> layouts;
  static constexpr size_t kMaxLayouts = 64;
  // The glyphs of printable ASCII, by style (a job has a few).
  std::vector<std::pair<TextStyle, std::unique_ptr<SimpleText>>> simple;

  SimpleText& SimpleOf(const TextStyle& style) {
    for (auto& [known, glyphs] : simple)
      if (known == style) return *glyphs;
    return *simple.emplace_back(style, std::make_unique<SimpleText>()).second;
  }

  DrawnText Layout(Fonts& fonts, const TextRun& run, const std::string& text) {
    if (SimpleText::Covers(text)) {
      auto alone = [&](const std::string& one) { return fonts.Layout(run, one); };
      if (auto drawn = SimpleOf(run.style).Of(alone, text)) return std::move(*drawn);
    }
    const TextStyle& st = run.style;
    std::string style = std::to_string(st.typeface) + "/" + std::to_string(st.heightPt) + "/" +
                        std::to_string(st.strokeWeight) + "/" + std::to_string(st.style) + "/" +
                        std::to_string(st.direction) + "/";
    std::string key = std::move(style) + text;
    auto found = layouts.find(key);
    if (found == layouts.end()) {
      if (layouts.size() >= kMaxLayouts) layouts.clear();
      found = layouts.emplace(std::move(key), fonts.Layout(run, text)).first;
    }
    DrawnText drawn;
    drawn.layout.reset(g_object_ref(found->second.get()));
    return drawn;
  }

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    State* self = static_cast<State*>(closure);
    if (self->failure) return CAIRO_STATUS_WRITE_ERROR;
    try {
      self->sink(std::string_view(reinterpret_cast<const char*>(data), length));
      return CAIRO_STATUS_SUCCESS;
    } catch (...) {
      self->failure = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
  }

  void Check(cairo_status_t status) {
    if (failure) std::rethrow_exception(failure);
    ThrowOnCairoError(status);
  }
};

EnvelopePdfWriter::EnvelopePdfWriter(const Envelope& envelope, Sink sink)
    : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  constexpr double kPointsPerInch = 72.0;
  const FeedOffset feed = FeedOffsetOf(envelope);
  state_->surface.reset(cairo_pdf_surface_create_for_stream(State::Write, state_.get(),
                                                            envelope.widthIn * kPointsPerInch,
                                                            envelope.heightIn * kPointsPerInch));
  cairo_surface_t* surface = state_->surface.get();
  state_->Check(cairo_surface_status(surface));
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Envelope");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "quamo");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, kFixedDate);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, kFixedDate);
  state_->cr.reset(cairo_create(surface));
  state_->Check(cairo_status(state_->cr.get()));
  // The layouts are made in the shared context, whose font options are the PDF's own
  // (no hinting); the page's transformation only moves them, by the envelope feed.
  cairo_translate(state_->cr.get(), feed.dxIn * kPointsPerInch, feed.dyIn * kPointsPerInch);
}

EnvelopePdfWriter::~EnvelopePdfWriter() = default;

void EnvelopePdfWriter::Add(std::string_view pclJob, int pages,
                            const std::vector<runtime::TextLine>& fileLines) {
  if (pages < 1 || pages > kMaxPages)
    throw std::runtime_error("an envelope PDF has 1 to " + std::to_string(kMaxPages) +
                             " pages, not " + std::to_string(pages));
  if (!state_->cr) throw std::runtime_error("the envelope PDF is finished");
  Fonts& fonts = SharedFonts();
  std::lock_guard<std::mutex> hold(fonts.lock);
  cairo_t* cr = state_->cr.get();
  // The layouts of one envelope live only while its pages are drawn.
  std::vector<DrawnText> layouts;
  FileText text(fileLines);
  const PclPage page = ReadPclPage(pclJob, [&](const TextRun& run) {
    layouts.push_back(state_->Layout(fonts, run, text.Of(run.bytes)));
    return layouts.back().Width();
  });
  for (int n = 0; n < pages; ++n) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (size_t i = 0; i < page.text.size() && i < layouts.size(); ++i) {
      const TextRun& run = page.text[i];
      cairo_save(cr);
      cairo_translate(cr, run.xPt, run.yPt);
      if (run.style.direction != 0) cairo_rotate(cr, -run.style.direction * std::numbers::pi / 180);
      cairo_move_to(cr, 0, 0);
      layouts[i].Show(cr);
      cairo_restore(cr);
    }
    for (const Mark& mark : page.marks)
      cairo_rectangle(cr, mark.xPt, mark.yPt, mark.widthPt, mark.heightPt);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  state_->Check(cairo_status(cr));
}

void EnvelopePdfWriter::Finish() {
  if (!state_->cr) return;
  Fonts& fonts = SharedFonts();
  std::lock_guard<std::mutex> hold(fonts.lock);
  state_->Check(cairo_status(state_->cr.get()));
  state_->cr.reset();
  cairo_surface_finish(state_->surface.get());
  state_->Check(cairo_surface_status(state_->surface.get()));
}

}  // namespace quamo::print::pdf
