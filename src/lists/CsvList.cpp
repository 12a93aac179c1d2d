// CSV lists (RFC 4180): a header row names the columns, each further row is one
// contact. The columns are known by their names: the generic ones (name, company,
// street, city, state, zip, country ...) and those of the address-book exports of
// Google Contacts, Outlook and Thunderbird, each with their home, work and other
// addresses.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "lists/ListReader.h"

namespace quamo::lists {

namespace {

// The order matters: Build treats everything up to Company as belonging to the contact and the
// rest as belonging to an address. Label has to stay last, because the arrays indexed by Part are
// sized from it.
enum class Part {
  None,
  FullName,
  Prefix,
  First,
  Middle,
  Last,
  Suffix,
  Company,
  Street,
  Street2,
  Street3,
  Extended,
  PoBox,
  City,
  State,
  Zip,
  Country,
  Formatted,
  Label,  // of a numbered address: "Home", "Work", "* Home" (the starred one is preferred)
};

using Kind = AddressKind;

struct Column {
  Part part = Part::None;
  size_t slot = 0;  // the address the column belongs to
};

// One address of the contact, gathered from all columns that share its key. The kind comes from
// the header; a label in a row can override it for that row.
struct Slot {
  std::string key;  // "", "home", "work", "other", "address 1" ...
  Kind kind = Kind::Untyped;
};

// Brings header names and labels to one spelling: lower case, no quotes, and each run of blanks,
// tabs and underscores as one blank. "Home_Postal  Code" becomes "home postal code".
std::string Normalised(std::string_view header) {
  std::string out;
  for (char c : Trimmed(header)) {
    if (c == '"') continue;
    if (c == ' ' || c == '\t' || c == '_') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct Name {
  const char* header;
  Part part;
};

// Columns of a contact's name and company.
constexpr Name kNameColumns[] = {
    {"name", Part::FullName},
    {"full name", Part::FullName},
    {"display name", Part::FullName},
    {"first name", Part::First},
    {"given name", Part::First},
    {"firstname", Part::First},
    {"middle name", Part::Middle},
    {"additional name", Part::Middle},
    {"last name", Part::Last},
    {"family name", Part::Last},
    {"surname", Part::Last},
    {"lastname", Part::Last},
    {"title", Part::Prefix},  // Outlook: Mr., Dr.
    {"name prefix", Part::Prefix},
    {"prefix", Part::Prefix},
    {"suffix", Part::Suffix},
    {"name suffix", Part::Suffix},
    {"company", Part::Company},
    {"company name", Part::Company},
    {"organization", Part::Company},
    {"organisation", Part::Company},
    {"organization name", Part::Company},
    {"organization 1 - name", Part::Company},
};

// Columns of one address, after any "home ", "business " or "address 1 - " in front.
constexpr Name kAddressColumns[] = {
    {"street", Part::Street},
    {"address", Part::Street},
    {"street address", Part::Street},
    {"address 1", Part::Street},
    {"address1", Part::Street},
    {"address line 1", Part::Street},
    {"street 1", Part::Street},
    {"street 2", Part::Street2},
    {"address 2", Part::Street2},
    {"address2", Part::Street2},
    {"address line 2", Part::Street2},
    {"street 3", Part::Street3},
    {"address 3", Part::Street3},
    {"address line 3", Part::Street3},
    {"extended address", Part::Extended},
    {"po box", Part::PoBox},
    {"p.o. box", Part::PoBox},
    {"city", Part::City},
    {"town", Part::City},
    {"locality", Part::City},
    {"state", Part::State},
    {"region", Part::State},
    {"province", Part::State},
    {"state/province", Part::State},
    {"zip", Part::Zip},
    {"zip code", Part::Zip},
    {"zipcode", Part::Zip},
    {"postcode", Part::Zip},
    {"post code", Part::Zip},
    {"postal code", Part::Zip},
    {"postalcode", Part::Zip},
    {"zip/postal code", Part::Zip},
    {"country", Part::Country},
    {"country/region", Part::Country},
    {"formatted", Part::Formatted},
};

// Matches the whole name, not a part of it, so the tables need an entry for each spelling.
Part Lookup(std::string_view header, const Name* begin, const Name* end) {
  const Name* found =
      std::find_if(begin, end, [&](const Name& n) { return header == std::string_view(n.header); });
  return found == end ? Part::None : found->part;
}

class CsvList : public ListReader {
 public:
  // Reads the header row at once, so a list without usable columns fails here and not at the first
  // Next. The byte order mark has to go first, or it would stick to the first column's name and
  // keep it from matching.
  CsvList(ByteInput& in, const ReadOptions& options) : in_(in), options_(options) {
    in_.SkipByteOrderMark();
    std::string header;
    // Blank lines before the header are skipped. At the end of the input the header is left empty,
    // which gives no known column and ends in the error below.
    while (in_.ReadLine(header) && Trimmed(header).empty()) {
    }
    // A cut header would have lost its last columns, and their fields would be dropped from every
    // row without notice.
    if (in_.LineCut()) throw ListError{"a header row too long", in_.LinesPassed()};
    delimiter_ = DelimiterOf(header);
    // The header goes through the same ReadRow as the data, so quoted names work alike. Its own
    // input keeps the line count of in_ from moving a second time.
    ByteInput headerBytes(header);
    std::vector<std::string> names;
    ReadRow(headerBytes, names);
    // Unknown names get an entry too, because column i has to describe field i of each row.
    for (const std::string& name : names) columns_.push_back(ColumnOf(Normalised(name)));
    const bool known = std::any_of(columns_.begin(), columns_.end(),
                                   [](const Column& c) { return c.part != Part::None; });
    if (!known) throw ListError{"no column of a name or an address in the header row", 1};
  }

  bool Next(MailingRecord& record) override {
    record = MailingRecord{};
    std::vector<std::string>& fields = fields_;
    size_t start;
    do {
      // Taken before the row is read, since line breaks inside quoted fields move the count on.
      // Rows with nothing but blanks and delimiters are passed over and get no record number.
      start = in_.LinesPassed() + 1;
      if (!ReadRow(in_, fields, count_ + 1, start)) return false;
    } while (std::all_of(fields.begin(), fields.end(),
                         [](const std::string& f) { return Trimmed(f).empty(); }));
    record.number = ++count_;
    record.line = start;
    Build(fields, record);
    return true;
  }

 private:
  // The delimiter that separates most fields of the header row outside quotes.
  static char DelimiterOf(std::string_view header) {
    std::array<size_t, 3> counts{};
    constexpr char kDelimiters[] = {',', ';', '\t'};
    bool quoted = false;
    for (char c : header) {
      // A doubled quote flips this twice and so changes nothing. In "Name, full";City;Zip the
      // comma is not counted and the semicolon wins with 2.
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      for (size_t i = 0; i < counts.size(); ++i)
        if (c == kDelimiters[i]) ++counts[i];
    }
    // The first of equal counts is taken, so a header with a single column and no delimiter gets
    // the comma.
    size_t best =
        static_cast<size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return kDelimiters[best];
  }

  // Tries the name columns first, then takes off a prefix that tells which address is meant and
  // looks up the remainder. "home street 2" becomes Street2 in the slot "home ", and a plain
  // "city" goes to the slot with the empty key.
  Column ColumnOf(const std::string& header) {
    Part part = Lookup(header, std::begin(kNameColumns), std::end(kNameColumns));
    if (part != Part::None) return {part, 0};
    std::string key, rest = header;
    Kind kind = Kind::Untyped;
    constexpr std::pair<const char*, Kind> kPrefixes[] = {{"home ", Kind::Home},
                                                          {"business ", Kind::Work},
                                                          {"work ", Kind::Work},
                                                          {"other ", Kind::Other}};
    for (auto [prefix, k] : kPrefixes)
      if (header.starts_with(prefix)) {
        key = prefix;
        kind = k;
        rest = header.substr(key.size());
        break;
      }
    // Google: "Address 1 - Street", its kind in "Address 1 - Type" or "- Label".
    const size_t dash = header.find(" - ");
    // "address 1 - postal code" gives the key "address 1" and the rest "postal code". A plain
    // "address 1" has no dash and is looked up below as a street.
    if (key.empty() && header.starts_with("address ") && dash != std::string::npos) {
      key = header.substr(0, dash);
      rest = header.substr(dash + 3);
      // Holds until a row's label names another kind.
      kind = Kind::Other;
      if (rest == "type" || rest == "label") return {Part::Label, SlotOf(key, kind)};
    }
    part = Lookup(rest, std::begin(kAddressColumns), std::end(kAddressColumns));
    // Returns before SlotOf, so a column such as "home phone" does not create an address.
    if (part == Part::None) return {};
    return {part, SlotOf(key, kind)};
  }

  // Finds the slot by its key or adds it, so the columns of one address need not stand side by
  // side. The index stays valid because slots are only appended.
  size_t SlotOf(const std::string& key, Kind kind) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].key == key) return i;
    slots_.push_back({key, kind});
    return slots_.size() - 1;
  }

  // One row of fields; false at the end of the input. A quoted field may hold the
  // delimiter, line breaks and doubled quotes.
  bool ReadRow(ByteInput& in, std::vector<std::string>& fields, size_t record = 0,
               size_t line = 0) const {
    // There is always a last field to append to, even in an empty row.
    fields.assign(1, std::string());
    // Only here does the end of the input give false. A last row without a line end still returns
    // true below.
    if (in.Peek() < 0) return false;
    size_t bytes = 0;
    bool quoted = false, atFieldStart = true;
    for (;;) {
      int c = in.Get();
      if (c < 0) {
        if (quoted) throw RecordError{"a quoted field without its closing quote", record, line};
        return true;
      }
      // The limit holds for the row as a whole, so a quote left open cannot draw the rest of a
      // long list into memory.
      if (++bytes > kMaxRecordBytes)
        throw RecordError{"a record longer than " + std::to_string(kMaxRecordBytes) + " bytes",
                          record, line};
      std::string& field = fields.back();
      if (quoted) {
        if (c == '"') {
          // Inside quotes, two quotes stand for one: "5 ""A"" St" is read as 5 "A" St. A single
          // one ends the quoted part, and text after it up to the delimiter still joins the field.
          if (in.Peek() == '"') {
            in.Get();
            field += '"';
          } else {
            quoted = false;
          }
          continue;
        }
        // A CR LF is counted once, at its LF. Both bytes stay in the field, and Build splits
        // street and formatted text at them.
        if (c == '\n' || (c == '\r' && in.Peek() != '\n')) in.CountLine();
        field += static_cast<char>(c);
        continue;
      }
      // Only a quote that is the very first byte of a field opens a quoted one; after a blank it
      // is plain text.
      if (c == '"' && atFieldStart) {
        quoted = true;
        atFieldStart = false;
        continue;
      }
      if (c == delimiter_) {
        fields.emplace_back();
        atFieldStart = true;
        continue;
      }
      if (c == '\r' || c == '\n') {
        if (c == '\r' && in.Peek() == '\n') in.Get();
        in.CountLine();
        return true;
      }
      // A quote inside an unquoted field is an ordinary character.
      field += static_cast<char>(c);
      atFieldStart = false;
    }
  }

  // Sorts the row's fields into name parts and one set of parts per slot, chooses a single address
  // and adds the lines in envelope order: name, company, address, then the country when it is
  // abroad.
  void Build(const std::vector<std::string>& fields, MailingRecord& record) const {
    std::array<std::string, static_cast<size_t>(Part::Label) + 1> names{};
    struct Address {
      std::array<std::string, static_cast<size_t>(Part::Label) + 1> parts{};
      bool any = false;
    };
    std::vector<Address> addresses(slots_.size());
    // Fields beyond the header's columns are ignored, and columns a short row lacks stay empty.
    for (size_t i = 0; i < fields.size() && i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      if (column.part == Part::None) continue;
      std::string value = AsUtf8(Trimmed(fields[i]));
      if (value.empty()) continue;
      const size_t part = static_cast<size_t>(column.part);
      if (column.part <= Part::Company) {
        // The first column with a value wins, so an empty "name" lets "display name" supply the
        // full name.
        if (names[part].empty()) names[part] = std::move(value);
        continue;
      }
      Address& address = addresses[column.slot];
      // A label or a country alone does not make an address; otherwise such a slot could be chosen
      // over one with a street.
      if (column.part != Part::Label && column.part != Part::Country) address.any = true;
      if (address.parts[part].empty()) address.parts[part] = std::move(value);
    }

    auto name = [&](Part p) -> const std::string& { return names[static_cast<size_t>(p)]; };
    // The separate parts are joined only when no full name is given. Empty ones are left out, so
    // no double blanks arise.
    std::string fullName = name(Part::FullName);
    if (fullName.empty())
      for (Part p : {Part::Prefix, Part::First, Part::Middle, Part::Last, Part::Suffix})
        if (!name(p).empty()) fullName += (fullName.empty() ? "" : " ") + name(p);
    record.AddUtf8(fullName);
    // A contact whose name is the company's own gets that line once.
    if (name(Part::Company) != fullName) record.AddUtf8(name(Part::Company));
    const size_t nameLines = record.lines.size();

    // The address of the wanted kind; of the others the nearest that has any.
    const Address* chosen = nullptr;
    int best = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
      if (!addresses[i].any) continue;
      const std::string& label = addresses[i].parts[static_cast<size_t>(Part::Label)];
      // The row's label outranks the header's kind: "* Work" makes the slot a starred work
      // address. A label with both words counts as work, which is tested last.
      Kind kind = slots_[i].kind;
      std::string lower = Normalised(label);
      if (lower.find("home") != std::string::npos) kind = Kind::Home;
      if (lower.find("work") != std::string::npos || lower.find("business") != std::string::npos)
        kind = Kind::Work;
      const int rank =
          AddressRank(kind, lower.starts_with("*"), options_.address == AddressChoice::Work);
      // The lowest rank wins, and on a tie the slot whose column came first stays.
      if (!chosen || rank < best) {
        chosen = &addresses[i];
        best = rank;
      }
    }
    if (!chosen) return;
    auto part = [&](Part p) -> const std::string& { return chosen->parts[static_cast<size_t>(p)]; };
    // With any of these filled in, the formatted text is not used, so the address is not written
    // twice. A state alone is not enough.
    const bool structured = !part(Part::Street).empty() || !part(Part::City).empty() ||
                            !part(Part::Zip).empty() || !part(Part::PoBox).empty() ||
                            !part(Part::Street2).empty();
    std::string_view country = part(Part::Country);
    if (structured) {
      for (Part p : {Part::Street, Part::Street2, Part::Street3, Part::Extended, Part::PoBox}) {
        // A street field may itself hold several lines.
        std::string_view text = part(p);
        // For an empty field the loop runs once with an empty piece. "A\r\nB" gives "A", an empty
        // piece between CR and LF, and "B".
        for (size_t from = 0; from <= text.size();) {
          size_t to = std::min(text.find_first_of("\r\n", from), text.size());
          record.AddUtf8(text.substr(from, to - from));
          from = to + 1;
        }
      }
      record.AddUtf8(CityLine(part(Part::City), part(Part::State), part(Part::Zip)));
    } else {
      // Only the formatted address: its lines as they are, a last one naming the
      // country aside.
      std::vector<std::string_view> lines;
      std::string_view text = part(Part::Formatted);
      for (size_t from = 0; from <= text.size();) {
        size_t to = std::min(text.find_first_of("\r\n", from), text.size());
        if (!Trimmed(text.substr(from, to - from)).empty())
          lines.push_back(text.substr(from, to - from));
        from = to + 1;
      }
      // A line naming the United States is dropped, as the country is written only for mail
      // abroad. A sole line is kept, so the address does not vanish.
      if (country.empty() && lines.size() > 1 && IsUnitedStates(lines.back())) lines.pop_back();
      // Avoids a doubled country: when it is abroad, the column's value is added again at the end.
      if (!country.empty() && !lines.empty() && Trimmed(lines.back()) == Trimmed(country))
        lines.pop_back();
      for (std::string_view line : lines) record.AddUtf8(line);
    }
    // Measured before the country is added, so that line does not count as an address.
    record.hasAddress = record.lines.size() > nameLines;
    if (!country.empty() && !IsUnitedStates(country)) {
      record.abroad = true;
      record.AddUtf8(country);
    }
  }

  ByteInput& in_;
  ReadOptions options_;
  char delimiter_ = ',';
  std::vector<Column> columns_;
  std::vector<Slot> slots_;
  std::vector<std::string> fields_;
  size_t count_ = 0;
};

}  // namespace

// The reader keeps a reference to `in`, which has to outlive it.
std::unique_ptr<ListReader> ReadCsv(ByteInput& in, const ReadOptions& options) {
  return std::make_unique<CsvList>(in, options);
}

}  // namespace quamo::lists
