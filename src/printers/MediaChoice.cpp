#include "printers/MediaChoice.h"

namespace quamo::printers {

MediaChoice ChooseMedia(PrinterLink& link, const JobMedia& media) {
  MediaChoice choice;
  choice.summary = "not supported";
  if (media.xHmm <= 0 || media.yHmm <= 0) return choice;
  if (std::optional<PrinterMedia> ready = link.MediaOfSize(media.xHmm, media.yHmm, true)) {
    choice.kind = MediaChoice::Kind::Ready;
    choice.media = *ready;
    choice.summary = "ready" + (ready->source.empty() ? "" : " in " + ready->source);
    return choice;
  }
  std::optional<PrinterMedia> supported = link.MediaOfSize(media.xHmm, media.yHmm, false);
  if (!supported) return choice;
  choice.kind = MediaChoice::Kind::Supported;
  choice.media = *supported;
  choice.summary = !supported->listed  ? "size not listed"
                   : supported->custom ? "custom size"
                                       : "supported";
  // Nothing is loaded: the printer is told what the media is and where it is fed by
  // hand, as the PCL job tells a LaserJet.
  choice.media.type = link.Supports("media-type", media.mediaType) ? media.mediaType : "";
  choice.media.source.clear();
  for (const char* source : kHandFedSources) {
    if (link.Supports("media-source", source)) {
      choice.media.source = source;
      break;
    }
  }
  return choice;
}

namespace {

std::string MediaCol(const PrinterMedia& m, bool withSourceAndType) {
  std::string col = "{media-size={x-dimension=" + std::to_string(m.width) +
                    " y-dimension=" + std::to_string(m.length) + "}" +
                    " media-bottom-margin=" + std::to_string(m.bottom) +
                    " media-left-margin=" + std::to_string(m.left) +
                    " media-right-margin=" + std::to_string(m.right) +
                    " media-top-margin=" + std::to_string(m.top);
  if (withSourceAndType && !m.source.empty()) col += " media-source=\"" + m.source + "\"";
  if (withSourceAndType && !m.type.empty()) col += " media-type=\"" + m.type + "\"";
  return col + "}";
}

}  // namespace

std::vector<JobOption> MediaForms(const MediaChoice& choice, const JobMedia& media) {
  std::vector<JobOption> forms;
  if (!choice.offered()) return forms;
  forms.push_back({"media-col", MediaCol(choice.media, true)});
  if (!choice.media.source.empty() || !choice.media.type.empty())
    forms.push_back({"media-col", MediaCol(choice.media, false)});
  if (!media.pwgMediaName.empty()) forms.push_back({"media", media.pwgMediaName});
  return forms;
}

std::string NoSuchEnvelope(const JobMedia& media) {
  return "the printer offers no " + media.description;
}

std::string EnvelopesOffered(PrinterLink& link, const std::vector<JobMedia>& envelopes) {
  std::string text;
  for (const JobMedia& envelope : envelopes) {
    MediaChoice choice = ChooseMedia(link, envelope);
    if (link.MediaUnknown()) {
      std::string why = link.Problem();
      return "unknown" + (why.empty() ? "" : " (" + why + ")");
    }
    text += (text.empty() ? "" : "; ") + envelope.name + " " + choice.summary;
  }
  return text;
}

}  // namespace quamo::printers
