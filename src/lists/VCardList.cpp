// vCard lists (2.1, 3.0 and 4.0), one record a card: FN (or N) and ORG give the name
// lines, the chosen ADR the address, LABEL the address where a card has no ADR.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "lists/ListReader.h"

namespace quamo::lists {

namespace {

// The cast to unsigned char is needed because toupper is undefined for a negative char, which a
// byte above 0x7F can be.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `prefix` must be given in capitals, since only the start of `text` is raised before the two are
// compared.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == prefix;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes "=XX" pairs: "=41" gives 4 * 16 + 1 = 65, an "A". An "=" without two hex digits after it
// stays as it stands. The soft line breaks are gone by now, as ReadContentLine joins those lines.
// The result is bytes in the property's character set, not yet UTF-8.
std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Text in the character set a 2.1 card names, as UTF-8; where iconv does not know the
// set, or the text is not in it, the text as its bytes say.
class Charsets {
 public:
  ~Charsets() {
    for (auto& [name, cd] : open_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }

  std::string ToUtf8(std::string_view bytes, const std::string& charset) {
    const std::string name = Upper(charset);
    if (name.empty() || name == "UTF-8" || name == "US-ASCII" || name == "ASCII")
      return AsUtf8(bytes);
    // A set is opened once and kept for later values. One that iconv does not know stays in the
    // map as -1, so it is not asked for again with every property.
    auto [it, added] = open_.try_emplace(name, reinterpret_cast<iconv_t>(-1));
    if (added) it->second = iconv_open("UTF-8", name.c_str());
    iconv_t cd = it->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) return AsUtf8(bytes);
    // The descriptor is shared by all values of its set, so it goes back to its initial state
    // here; a conversion that failed midway would otherwise leave its shift state to the next
    // text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four bytes is the longest UTF-8 character, hence the factor. Should the room still run out,
    // iconv reports an error and the text falls back to AsUtf8 below.
    std::string in(bytes), out(bytes.size() * 4 + 16, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    // The second call, without input, writes out what a stateful set still holds back. Both must
    // succeed, so a half-converted text is never returned.
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<size_t>(-1))
      return AsUtf8(bytes);
    out.resize(out.size() - toLeft);
    return out;
  }

 private:
  // Keyed by the name in capitals, so that "utf-16" and "UTF-16" share one descriptor; -1 marks a
  // set that could not be opened.
  std::map<std::string, iconv_t> open_;
};

// One content line: "group.NAME;PARAM=VALUE;BARE:value".
struct Property {
  std::string name;                // upper case, without its group
  std::vector<std::string> types;  // upper case: HOME, WORK, PREF, ...
  std::string encoding;            // upper case
  std::string charset;
  bool preferred = false;
  std::string label;  // the LABEL parameter of a 4.0 ADR
  std::string value;  // as the line holds it, escapes and all
};

// The ':' that ends the name and parameters: the first outside double quotes.
size_t ValueStart(std::string_view line) {
  // Quotes matter because a parameter may hold a colon: in ADR;LABEL="Box: 7":;;1 Elm St the value
  // starts after the second colon. A quote left open hides every later colon, and the line then
  // counts as having no value.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

// Gives at least one part, so parts[0] may be read even for an empty text. The quotes themselves
// are dropped, which the second split of a TYPE value relies on.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == separator && !quoted) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// Returns false, with `property` untouched, for a line that has no colon outside quotes. The value
// is only copied here: its encoding, character set and escapes are left to the caller, who knows
// which properties it needs.
bool ParseProperty(std::string_view line, Property& property) {
  const size_t colon = ValueStart(line);
  if (colon == std::string_view::npos) return false;
  // The caller uses one object for all lines of a card, so types or a character set of the line
  // before must not remain.
  property = Property{};
  property.value = line.substr(colon + 1);
  std::vector<std::string> parts = SplitOutsideQuotes(line.substr(0, colon), ';');
  std::string name = Upper(Trimmed(parts[0]));
  // A group is cut off: "item1.ADR" becomes "ADR".
  if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
  property.name = name;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& parameter = parts[i];
    const size_t equals = parameter.find('=');
    if (equals == std::string::npos) {
      // 2.1 names a type or an encoding alone: ADR;HOME;QUOTED-PRINTABLE:
      const std::string bare = Upper(Trimmed(parameter));
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
        property.encoding = bare;
      else
        property.types.push_back(bare);
      continue;
    }
    const std::string key = Upper(Trimmed(std::string_view(parameter).substr(0, equals)));
    const std::string value = std::string(Trimmed(std::string_view(parameter).substr(equals + 1)));
    if (key == "TYPE") {
      // TYPE="home,work" arrives here without its quotes, as the split at ';' removed them, so its
      // commas now separate two types.
      for (const std::string& type : SplitOutsideQuotes(value, ','))
        property.types.push_back(Upper(Trimmed(type)));
    } else if (key == "ENCODING") {
      property.encoding = Upper(value);
    } else if (key == "CHARSET") {
      property.charset = value;
    } else if (key == "PREF") {
      property.preferred = true;  // 4.0: PREF=1 ... 100
    } else if (key == "LABEL") {
      property.label = value;
    }
  }
  // PREF as a type, whether bare or in a TYPE list, counts the same as the PREF parameter.
  for (const std::string& type : property.types)
    if (type == "PREF") property.preferred = true;
  return true;
}

// The components of a structured value (split at unescaped ';') and the values of
// each (split at unescaped ','), with the escapes undone.
using Components = std::vector<std::vector<std::string>>;

// Every component has at least one value, if only an empty one, so its [0] may be read. With
// splitValues, a;b\;c,d gives {a} and {b;c, d}; without it the comma stays text. How many
// components there are depends on the value, so callers resize the result to the count they index.
Components Split(std::string_view value, bool splitValues) {
  Components out(1, std::vector<std::string>(1));
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // An escaped character is taken here, before the separators are looked at, and so never
    // splits. A backslash at the very end has nothing to escape and is kept.
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      out.back().back() += next == 'n' || next == 'N' ? '\n' : next;
      continue;
    }
    if (c == ';') {
      out.emplace_back(1);
      continue;
    }
    if (c == ',' && splitValues) {
      out.back().emplace_back();
      continue;
    }
    out.back().back() += c;
  }
  return out;
}

std::string Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      out += next == 'n' || next == 'N' ? '\n' : next;
      continue;
    }
    out += value[i];
  }
  return out;
}

// Empty and blank values leave no separator behind: {"Dr.", "", "Doe"} joined by a blank is "Dr.
// Doe".
std::string Joined(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (const std::string& v : values) {
    std::string_view t = Trimmed(v);
    if (t.empty()) continue;
    if (!out.empty()) out += separator;
    out += t;
  }
  return out;
}

// Appends to `lines`, so several components can be gathered into one block. A CR LF pair yields an
// empty piece between its two characters, which is dropped like any blank line.
void SplitLines(std::string_view text, std::vector<std::string>& lines) {
  for (size_t from = 0; from <= text.size();) {
    size_t to = std::min(text.find_first_of("\r\n", from), text.size());
    std::string_view line = Trimmed(text.substr(from, to - from));
    if (!line.empty()) lines.emplace_back(line);
    from = to + 1;
  }
}

// An address of a card: its lines without the country, and the country.
struct CardAddress {
  AddressKind kind = AddressKind::Untyped;
  bool preferred = false;
  std::vector<std::string> lines;
  // Kept apart from the lines, since Next decides whether it is printed and whether the record is
  // abroad.
  std::string country;
};

// The first HOME or WORK decides, wherever it stands among the other types. Types that only tell
// of delivery or preference leave the address untyped: DOM;PARCEL is Untyped, while a type not
// listed here makes it Other.
AddressKind KindOf(const Property& property) {
  for (const std::string& type : property.types) {
    if (type == "HOME") return AddressKind::Home;
    if (type == "WORK") return AddressKind::Work;
  }
  for (const std::string& type : property.types)
    if (type != "PREF" && type != "POSTAL" && type != "PARCEL" && type != "DOM" && type != "INTL")
      return AddressKind::Other;
  return AddressKind::Untyped;
}

// Next drives the reading: ReadContentLine unfolds a line and sets startLine_ and cut_ for it,
// ParseProperty takes it apart, and the card's addresses are gathered until its END, when Choose
// picks one.
class VCardList : public ListReader {
 public:
  VCardList(ByteInput& in, const ReadOptions& options) : in_(in), options_(options) {
    in_.SkipByteOrderMark();
  }

  bool Next(MailingRecord& record) override {
    record = MailingRecord{};
    std::string line;
    // Up to the next card; anything between cards is passed over.
    for (;;) {
      if (!ReadContentLine(line)) return false;
      if (IsBegin(line)) break;
    }
    record.number = ++count_;
    record.line = startLine_;
    std::string fullName, structuredName, organisation;
    std::vector<CardAddress> addresses, labels;
    // Cards open at this point: a card with another inside it goes 1, 2, 1, 0, and only 0 ends the
    // record. Properties read at a depth above 1 are skipped.
    int depth = 1;
    Property property;
    for (;;) {
      if (!ReadContentLine(line))
        throw RecordError{"a card without END:VCARD", record.number, record.line};
      // Only lines with a property the record uses set cut_, so an overlong photo does not cost
      // the card its address.
      if (cut_)
        throw RecordError{"a line longer than " + std::to_string(kMaxRecordBytes) + " bytes",
                          record.number, startLine_};
      if (IsBegin(line)) {
        ++depth;  // a card inside the card (2.1 AGENT): not this contact's
        continue;
      }
      if (StartsWithNoCase(Trimmed(line), "END:VCARD")) {
        if (--depth == 0) break;
        continue;
      }
      if (depth > 1 || !ParseProperty(line, property)) continue;
      if (property.encoding == "B" || property.encoding == "BASE64") continue;
      std::string value = property.value;
      // The order matters: the "=XX" pairs stand for bytes of the named character set, so they
      // must be undone before the conversion to UTF-8.
      if (property.encoding == "QUOTED-PRINTABLE") value = DecodeQuotedPrintable(value);
      value = charsets_.ToUtf8(value, property.charset);
      if (property.name == "FN") {
        // The first FN that is not empty wins; N and ORG below follow the same rule.
        if (fullName.empty()) fullName = Joined({Unescaped(value)}, " ");
      } else if (property.name == "N") {
        if (structuredName.empty()) {
          // "Doe;John;Q.;Dr.;Jr." becomes "Dr. John Q. Doe Jr.". The resize fills in the
          // components a short N leaves out, as empty ones that Joined passes over.
          Components n = Split(value, true);
          n.resize(5);
          // Family; given; additional; prefixes; suffixes.
          structuredName = Joined({Joined(n[3], " "), Joined(n[1], " "), Joined(n[2], " "),
                                   Joined(n[0], " "), Joined(n[4], " ")},
                                  " ");
        }
      } else if (property.name == "ORG") {
        if (organisation.empty()) {
          std::vector<std::string> units;
          // Commas are not split here, so "Acme, Inc.;Sales" keeps its company name whole and
          // gives "Acme, Inc., Sales".
          for (const std::vector<std::string>& c : Split(value, false)) units.push_back(c[0]);
          organisation = Joined(units, ", ");
        }
      } else if (property.name == "ADR") {
        addresses.push_back(AddressOf(property, value));
      } else if (property.name == "LABEL") {
        CardAddress label{KindOf(property), property.preferred, {}, {}};
        SplitLines(Unescaped(value), label.lines);
        if (!label.lines.empty()) labels.push_back(std::move(label));
      }
    }

    const std::string& name = fullName.empty() ? structuredName : fullName;
    record.AddUtf8(name);
    // A company's card often has the same text in FN and ORG; it goes on the envelope once.
    if (organisation != name) record.AddUtf8(organisation);
    const size_t nameLines = record.lines.size();
    // Must come before the choice: an empty ADR marked as preferred would otherwise win over a
    // filled one, and the labels would not get their turn. Choose returns a pointer into the
    // vector, so nothing may be removed after it.
    std::erase_if(addresses, [](const CardAddress& a) { return a.lines.empty(); });
    const CardAddress* chosen = Choose(addresses.empty() ? labels : addresses);
    if (chosen) {
      std::vector<std::string> lines = chosen->lines;
      // A label's last line may name the country; the United States is left off.
      if (chosen->country.empty() && lines.size() > 1 && IsUnitedStates(lines.back()))
        lines.pop_back();
      for (const std::string& l : lines) record.AddUtf8(l);
      // Counted from the record and before the country is added: AddUtf8 leaves out empty lines,
      // and a country alone is no address.
      record.hasAddress = record.lines.size() > nameLines;
      if (!chosen->country.empty() && !IsUnitedStates(chosen->country)) {
        record.abroad = true;
        record.AddUtf8(chosen->country);
      }
    }
    return true;
  }

 private:
  static bool IsBegin(std::string_view line) {
    return StartsWithNoCase(Trimmed(line), "BEGIN:VCARD");
  }

  // ";Apt 4;12 Oak St;Springfield;IL;62704;USA" gives the lines "12 Oak St", "Apt 4" and
  // "Springfield, IL 62704", with "USA" as the country. A component may hold several values or
  // line breaks, and each becomes a line of its own.
  CardAddress AddressOf(const Property& property, const std::string& value) {
    CardAddress address{KindOf(property), property.preferred, {}, {}};
    Components adr = Split(value, true);
    adr.resize(7);
    // P.O. box; extended address; street; locality; region; postal code; country.
    for (const std::string& street : adr[2]) SplitLines(street, address.lines);
    for (const std::string& extended : adr[1]) SplitLines(extended, address.lines);
    for (const std::string& box : adr[0]) SplitLines(box, address.lines);
    const std::string city =
        CityLine(Joined(adr[3], " "), Joined(adr[4], " "), Joined(adr[5], " "));
    if (!city.empty()) address.lines.push_back(city);
    address.country = Joined(adr[6], " ");
    if (address.lines.empty() && !property.label.empty()) {
      // 4.0: an ADR with only its LABEL parameter.
      SplitLines(AsUtf8(Unescaped(property.label)), address.lines);
      // The label is a whole block that may end in its own country line; a country kept here would
      // be added below it by Next.
      address.country.clear();
    }
    return address;
  }

  // Gives null for an empty list. For --adr home a preferred WORK address ranks 6 and a plain HOME
  // one 1, so HOME is chosen. Only a lower rank replaces the choice, so of equals the first in the
  // card stays.
  const CardAddress* Choose(const std::vector<CardAddress>& addresses) const {
    const CardAddress* chosen = nullptr;
    int best = 0;
    for (const CardAddress& a : addresses) {
      const int rank = AddressRank(a.kind, a.preferred, options_.address == AddressChoice::Work);
      if (!chosen || rank < best) {
        chosen = &a;
        best = rank;
      }
    }
    return chosen;
  }

  // The properties whose values a record uses; of any other, continuation lines are
  // passed over unkept, so that a photo takes no memory.
  static bool Kept(std::string_view line) {
    // Looks at the raw line, before it is unfolded or parsed, so the group has to be cut off here
    // too. BEGIN and END are kept because Next counts the depth by them.
    std::string name = Upper(line.substr(0, std::min(line.find_first_of(";:"), line.size())));
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    name = std::string(Trimmed(name));
    return name == "FN" || name == "N" || name == "ORG" || name == "ADR" || name == "LABEL" ||
           name == "BEGIN" || name == "END";
  }

  // One logical line: a physical line with its folded continuations (lines that start
  // with a blank), and with the soft line breaks of quoted-printable ("=" at the end).
  bool ReadContentLine(std::string& line) {
    if (!in_.ReadLine(line)) return false;
    // Taken before any continuation is read, so errors name the line where the property starts.
    startLine_ = in_.LinesPassed();
    const bool kept = Kept(line);
    cut_ = kept && in_.LineCut();
    const size_t colon = ValueStart(line);
    const bool quotedPrintable =
        colon != std::string::npos &&
        Upper(std::string_view(line).substr(0, colon)).find("QUOTED-PRINTABLE") !=
            std::string::npos;
    // Followed for unkept properties as well: the text after a soft break need not start with a
    // blank, and a line of a long NOTE would otherwise be read as a property.
    bool soft = quotedPrintable && line.ends_with('=');
    std::string next;
    for (;;) {
      const int c = in_.Peek();
      // A line that starts with a blank continues any property; one that does not continues it
      // only after a soft break.
      if (c != ' ' && c != '\t' && !soft) break;
      if (!in_.ReadLine(next)) break;
      const bool wasSoft = soft;
      soft = quotedPrintable && next.ends_with('=');
      if (!kept) continue;
      if (wasSoft) {
        line.pop_back();
        line += Trimmed(next);
      } else {
        // Only the one blank that marks the fold is dropped: "FN:Jane" and "  Doe" give "FN:Jane
        // Doe".
        line.append(next, 1);
      }
      if (line.size() > kMaxRecordBytes || in_.LineCut()) {
        cut_ = true;
        // The line stops growing but the loop reads on, so that the rest of the property is used
        // up and the next call starts at a new one.
        line.resize(std::min(line.size(), kMaxRecordBytes));
      }
    }
    return true;
  }

  ByteInput& in_;
  ReadOptions options_;
  // Lives as long as the reader, so the cards of a list share the opened descriptors.
  Charsets charsets_;
  size_t count_ = 0;
  size_t startLine_ = 0;
  bool cut_ = false;
};

}  // namespace

std::unique_ptr<ListReader> ReadVCard(ByteInput& in, const ReadOptions& options) {
  // The reader keeps a reference to `in`, which must outlive it, and a copy of the options. Making
  // the reader already passes over a byte order mark.
  return std::make_unique<VCardList>(in, options);
}

}  // namespace quamo::lists
