#include "lists/MailingRecord.h"

#include <algorithm>
#include <cctype>

#include "runtime/Cp437.h"

namespace quamo::lists {

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string AsUtf8(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || runtime::cp437::IsUtf8(bytes)) return std::string(bytes);
  return runtime::cp437::ToUtf8(bytes);
}

void MailingRecord::AddUtf8(std::string_view text) {
  std::string line;
  // A line is one line: any control character inside it (a line break a field
  // carried, a tab) is a blank.
  for (char c : Trimmed(text)) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  std::string_view kept = Trimmed(line);
  if (kept.empty()) return;
  utf8.emplace_back(kept);
  // The glyphs of the control bytes (☺, ♪, ← ...) would reach the printer as the
  // controls themselves (← is Esc, a printer command): from a list they print as "?".
  std::string glyphs = runtime::cp437::FromUtf8(kept);
  for (char& c : glyphs)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  lines.push_back(std::move(glyphs));
}

bool IsUnitedStates(std::string_view name) {
  std::string n;
  for (char c : AsciiLower(Trimmed(name)))
    if (c != '.' && c != ' ') n += c;
  return n == "us" || n == "usa" || n == "unitedstates" || n == "unitedstatesofamerica";
}

std::string CityLine(std::string_view city, std::string_view state, std::string_view zip) {
  city = Trimmed(city);
  state = Trimmed(state);
  zip = Trimmed(zip);
  std::string line(city);
  if (!state.empty()) {
    if (!line.empty()) line += ", ";
    line += state;
  }
  if (!zip.empty()) {
    if (!line.empty()) line += " ";
    line += zip;
  }
  return line;
}

int AddressRank(AddressKind kind, bool preferred, bool wantWork) {
  const AddressKind wanted = wantWork ? AddressKind::Work : AddressKind::Home;
  const int rank = kind == wanted                 ? 0
                   : kind == AddressKind::Untyped ? 1
                   : kind == AddressKind::Other   ? 2
                                                  : 3;
  return rank * 2 + (preferred ? 0 : 1);
}

}  // namespace quamo::lists
