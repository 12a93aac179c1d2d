#include <algorithm>
#include <cctype>
#include <string>

#include "lists/ListReader.h"

namespace quamo::lists {

std::unique_ptr<ListReader> ReadList(ListFormat format, ByteInput& in, const ReadOptions& options) {
  switch (format) {
    case ListFormat::AddressFile:
      return ReadAddressFile(in);
    case ListFormat::Csv:
      return ReadCsv(in, options);
    case ListFormat::VCard:
      return ReadVCard(in, options);
    case ListFormat::Text:
      break;
  }
  return ReadText(in);
}

namespace {

ListFormat FormatByName(std::string_view fileName, ByteInput& in) {
  const std::string name = AsciiLower(fileName);
  const size_t dot = name.rfind('.');
  const std::string extension =
      dot == std::string::npos || name.find('/', dot) != std::string::npos ? "" : name.substr(dot);
  if (extension == ".vcf" || extension == ".vcard") return ListFormat::VCard;
  if (extension == ".csv" || extension == ".tsv") return ListFormat::Csv;
  if (extension == ".add") return ListFormat::AddressFile;
  if (extension == ".txt") return ListFormat::Text;

  // Otherwise by the first line: a card, or a header row that names a known column
  // next to a delimiter.
  std::string_view head = in.Head();
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front())))
    head.remove_prefix(1);
  const std::string first = AsciiLower(head.substr(0, head.find_first_of("\r\n")));
  if (first.starts_with("begin:vcard")) return ListFormat::VCard;
  const bool delimited = first.find_first_of(",;\t") != std::string::npos;
  for (const char* column : {"name", "street", "address", "city", "zip", "postal code", "postcode"})
    if (delimited && first.find(column) != std::string::npos) return ListFormat::Csv;
  return ListFormat::Text;
}

}  // namespace

ListFormat FormatOf(std::string_view fileName, ByteInput& in) {
  const ListFormat format = FormatByName(fileName, in);
  // UTF-16 (a byte order mark, or the NUL bytes of its ASCII letters) or a binary file
  // would read as letters spaced by blanks, a ZIP code and a bar code made of them. An
  // address file keeps the screen's reading of its bytes.
  const std::string_view head = in.Head();
  if (format != ListFormat::AddressFile &&
      (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
       head.find('\0') != std::string_view::npos))
    throw ListError{
        "not UTF-8 or code page 437 text (UTF-16, or not a list at all); save "
        "the list as UTF-8",
        1};
  return format;
}

}  // namespace quamo::lists
