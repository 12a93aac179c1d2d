#include <algorithm>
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

ListFormat FormatOf(std::string_view fileName, ByteInput& in) {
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

}  // namespace quamo::lists
