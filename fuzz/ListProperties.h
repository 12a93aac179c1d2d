#pragma once
// What every list reader keeps to, whatever the bytes: records numbered 1, 2, 3 ...
// in the order of their lines, each line one line of code-page-437 glyphs without a
// control byte and of bounded length, its UTF-8 beside it; a damaged list reported by
// an error, never by a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "lists/ListReader.h"
#include "runtime/Cp437.h"

namespace quamo::fuzz {

inline void CheckList(lists::ListFormat format, const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (lists::AddressChoice choice : {lists::AddressChoice::Home, lists::AddressChoice::Work}) {
    lists::ByteInput in(bytes);
    try {
      auto reader = lists::ReadList(format, in, {choice});
      lists::MailingRecord record;
      size_t count = 0, lastLine = 0;
      while (reader->Next(record)) {
        if (record.number != ++count) Broken("records out of order");
        if (record.line < lastLine) Broken("a record starts before the one before it");
        lastLine = record.line;
        if (record.lines.size() != record.utf8.size()) Broken("glyphs and UTF-8 differ in lines");
        for (size_t i = 0; i < record.lines.size(); ++i) {
          const std::string& line = record.lines[i];
          if (line.size() > lists::kMaxRecordBytes) Broken("a line beyond the record limit");
          for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
              if (format != lists::ListFormat::AddressFile) Broken("a control byte in a line");
              if (c == '\r' || c == '\n') Broken("a line end inside a line");
            }
          if (!runtime::cp437::IsUtf8(record.utf8[i])) Broken("UTF-8 that is not well-formed");
        }
        if (format != lists::ListFormat::AddressFile && record.lines.empty() && record.hasAddress)
          Broken("an address without lines");
      }
    } catch (const lists::ListError&) {
    } catch (const lists::RecordError&) {
    }
  }
  lists::ByteInput in(bytes);
  try {
    (void)lists::FormatOf("-", in);
  } catch (const lists::ListError&) {
  }
}

}  // namespace quamo::fuzz
