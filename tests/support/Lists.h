#pragma once
// Reads a whole list from memory, for the tests of the list readers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lists/ListReader.h"

namespace quamo::test {

inline std::vector<lists::MailingRecord> ReadAll(lists::ListFormat format, std::string_view bytes,
                                                 lists::ReadOptions options = {}) {
  lists::ByteInput in(bytes);
  auto reader = lists::ReadList(format, in, options);
  std::vector<lists::MailingRecord> records;
  lists::MailingRecord record;
  while (reader->Next(record)) records.push_back(record);
  return records;
}

// The mailing lines of each record, as the tables of the list tests write them.
using Lines = std::vector<std::vector<std::string>>;

inline Lines LinesOf(const std::vector<lists::MailingRecord>& records) {
  Lines lines;
  for (const lists::MailingRecord& r : records) lines.push_back(r.lines);
  return lines;
}

// The error (ListError or RecordError) reading the whole list ends with; a failure of
// the test, naming `what`, where the list is read to its end.
template <class Error>
Error ErrorOf(lists::ListFormat format, std::string_view bytes, const char* what) {
  try {
    ReadAll(format, bytes);
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << what;
  return {};
}

}  // namespace quamo::test
