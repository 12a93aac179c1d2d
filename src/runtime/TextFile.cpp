/*
 * Reads text files into code-page-437 lines and gives back the bytes to save. The three public
 * readers share Read, which first collects the raw lines, their digest and the evidence for UTF-8,
 * and converts only once the whole file is known. Lines that do not survive the conversion keep
 * their original bytes, and FileBytes and EditedUtf8 draw on these so that characters without a
 * glyph are not lost.
 */
#include "runtime/TextFile.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/Cp437.h"
#include "runtime/Errors.h"
#include "runtime/Step.h"

namespace quamo::runtime {

namespace {

// The digest goes in shifted as well as whole, so the order of the values counts.
uint64_t Mix(uint64_t digest, uint64_t value) {
  // The combination step of boost's hash_combine, widened to 64 bits.
  return digest ^ (value + 0x9E3779B97F4A7C15ULL + (digest << 12) + (digest >> 4));
}

// Each operation as one step reported at `places`, or, without places, run once.
std::optional<TextFile> Read(FileSystem& files, const std::string& name, const ReadPlaces* places,
                             bool missingIsError) {
  // The place is a member pointer, so nothing is read through `places` when it is null.
  auto step = [&](const char* ReadPlaces::*place, auto&& operation) -> decltype(auto) {
    if (places == nullptr) return operation();
    return runtime::Step(places->module, places->*place, operation);
  };
  TextFile file;
  std::unique_ptr<runtime::InputChannel> in =
      step(&ReadPlaces::open, [&]() -> std::unique_ptr<runtime::InputChannel> {
        try {
          return files.OpenInput(name);
        } catch (const runtime::ProgramError& e) {
          // A missing file is caught inside the step, before Step could hand it to the error
          // handler; every other failure goes on to it.
          if (missingIsError || e.code() != runtime::code::kFileNotFound) throw;
          return nullptr;
        }
      });
  if (!in) return std::nullopt;
  bool beyondAscii = false, wellFormed = true;
  uint64_t digest = 0;
  while (!step(&ReadPlaces::read, [&] { return in->AtEnd(); })) {
    TextLine line;
    line.text = step(&ReadPlaces::read, [&] { return in->ReadLine(); });
    line.end = in->LastLineEnd();
    // Taken from the raw line and its line end, before any conversion: a change from CR LF to LF
    // alone is mixed in too. std::hash is only bound to agree within one run of the program, so
    // digests are for comparing, not for storing.
    digest =
        Mix(Mix(digest, std::hash<std::string_view>{}(line.text)), static_cast<uint64_t>(line.end));
    // ASCII is passed over in one quick scan: a long line of it costs little.
    auto nonAscii = std::find_if(line.text.begin(), line.text.end(),
                                 [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    if (nonAscii != line.text.end()) {
      beyondAscii = true;
      const size_t from = static_cast<size_t>(nonAscii - line.text.begin());
      // The ASCII before `from` is well formed by itself. One malformed line settles the matter
      // for the file, and later lines are no longer checked.
      if (wellFormed && !cp437::IsUtf8(std::string_view(line.text).substr(from)))
        wellFormed = false;
    }
    file.lines.push_back(std::move(line));
  }
  step(&ReadPlaces::close, [&] { in->Close(); });
  file.digest = digest;
  // Pure ASCII and malformed UTF-8 both stay Cp437, with their bytes as read.
  if (!beyondAscii || !wellFormed) return file;

  file.encoding = TextEncoding::Utf8;
  // There is a first line here, since only a line can have set beyondAscii.
  std::string& first = file.lines.front().text;
  if (first.starts_with(kByteOrderMark)) {
    file.byteOrderMark = true;
    first.erase(0, kByteOrderMark.size());
  }
  for (TextLine& line : file.lines) {
    // A character without a glyph turns into "?", which does not convert back to the same bytes.
    // The original must be moved out before line.text is replaced.
    std::string text = cp437::FromUtf8(line.text);
    // Where the glyphs do not give the line back, the file's own form is kept.
    if (cp437::ToUtf8(text) != line.text) line.original = std::move(line.text);
    line.text = std::move(text);
  }
  return file;
}

}  // namespace

TextFile ReadTextFile(FileSystem& files, const std::string& name, const ReadPlaces& places) {
  // With missingIsError set, a missing file throws instead of giving an empty result.
  return *Read(files, name, &places, true);
}

std::optional<TextFile> ReadTextFileIfAny(FileSystem& files, const std::string& name,
                                          const ReadPlaces& places) {
  return Read(files, name, &places, false);
}

std::optional<TextFile> ReadTextFileQuietly(FileSystem& files, const std::string& name) {
  try {
    return Read(files, name, nullptr, false);
  } catch (const ProgramError&) {
    return std::nullopt;
  }
}

std::string FileBytes(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? cp437::ToUtf8(text) : std::string(text);
}

std::string FileBytes(const TextLine& line, TextEncoding encoding) {
  // The original wins over the text, so a change to line.text alone does not reach the file while
  // an original is kept.
  return line.original.empty() ? FileBytes(line.text, encoding) : line.original;
}

// Finds the edited part as what lies between the longest common start and the longest common end
// of the two glyph forms. With the original "aЖb", shown as "a?b", and the text "a?bc", front is 3
// and back 0: the three original characters are copied and only "c" is converted.
std::string EditedUtf8(std::string_view text, std::string_view original) {
  // Each character of the original is one byte of its code-page-437 form.
  std::vector<std::string_view> characters;
  for (size_t i = 0; i < original.size();) {
    size_t start = i;
    cp437::NextCharacter(original, i);
    characters.push_back(original.substr(start, i - start));
  }
  const std::string glyphs = cp437::FromUtf8(original);
  size_t front = 0;
  while (front < text.size() && front < glyphs.size() && text[front] == glyphs[front]) ++front;
  size_t back = 0;
  // The end may not reach into the start already matched: for "aa" cut to "a", front is 1 and back
  // must stay 0, or the one "a" would be written twice.
  while (back < text.size() - front && back < glyphs.size() - front &&
         text[text.size() - 1 - back] == glyphs[glyphs.size() - 1 - back])
    ++back;
  std::string out;
  for (size_t k = 0; k < front; ++k) out += characters[k];
  out += cp437::ToUtf8(text.substr(front, text.size() - front - back));
  for (size_t k = glyphs.size() - back; k < glyphs.size(); ++k) out += characters[k];
  return out;
}

// Answers for the locale set by setlocale; until that is called a program runs in the C locale.
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::Cr:
      return "\r";
    case LineEnd::Lf:
      return "\n";
    case LineEnd::CrLf:
      return "\r\n";
    case LineEnd::None:
      break;
  }
  return "";
}

}  // namespace quamo::runtime
