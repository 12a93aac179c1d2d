#pragma once
// The readers of address lists: each gives the records of one list, one at a time,
// holding no more than the record it is reading.
#include <memory>
#include <string_view>

#include "lists/ByteInput.h"
#include "lists/MailingRecord.h"

namespace quamo::lists {

enum class ListFormat {
  Text,         // records separated by blank lines
  AddressFile,  // an address file: its lines 5 to 8 are one record
  Csv,          // a header row, then one record a row
  VCard,        // vCard 2.1, 3.0 or 4.0, one record a card
};

// Which of a contact's addresses goes on the envelope (--adr).
enum class AddressChoice { Home, Work };

struct ReadOptions {
  AddressChoice address = AddressChoice::Home;
};

class ListReader {
 public:
  virtual ~ListReader() = default;
  // The next record, or false at the end of the list. Throws ListError when the list
  // cannot be read on, RecordError for a record that the list cannot give.
  virtual bool Next(MailingRecord& record) = 0;
};

std::unique_ptr<ListReader> ReadText(ByteInput& in);
std::unique_ptr<ListReader> ReadAddressFile(ByteInput& in);
std::unique_ptr<ListReader> ReadCsv(ByteInput& in, const ReadOptions& options);
std::unique_ptr<ListReader> ReadVCard(ByteInput& in, const ReadOptions& options);
std::unique_ptr<ListReader> ReadList(ListFormat format, ByteInput& in, const ReadOptions& options);

// The format of a list: by the name's extension (.vcf/.vcard, .csv/.tsv, .add, .txt)
// and otherwise by its first bytes, which `in` keeps for the reader. Throws ListError
// for a list that is no text quamo reads (UTF-16, NUL bytes), unless it is an .ADD.
ListFormat FormatOf(std::string_view fileName, ByteInput& in);

}  // namespace quamo::lists
