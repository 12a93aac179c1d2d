// Any bytes as a gettext message catalogue and as the last line of a mailing address:
// the catalogue reader neither crashes nor gives strings longer than the bytes, and
// the comparable form of a name is its own comparable form, with no dot and no blank
// at either end or twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "print/barcode/Countries.h"
#include "runtime/MessageCatalog.h"

using namespace quamo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (const auto messages = runtime::ReadMessageCatalog(bytes)) {
    // Two entries may name the same string, but each lies within the bytes.
    if (messages->size() * 16 > size) fuzz::Broken("more messages than the tables hold");
    for (const runtime::CatalogMessage& m : *messages) {
      size_t translations = 0;
      for (const std::string& t : m.translations) translations += t.size();
      if (m.context.size() + m.original.size() + m.originalPlural.size() > size ||
          translations > size)
        fuzz::Broken("a message longer than the catalogue");
    }
    runtime::CatalogCharset(*messages);
  }

  const std::string name = print::barcode::ComparableName(bytes);
  if (print::barcode::ComparableName(name) != name) fuzz::Broken("the comparable form changed");
  if (name.find('.') != std::string::npos || name.find("  ") != std::string::npos ||
      (!name.empty() && (name.front() == ' ' || name.back() == ' ')))
    fuzz::Broken("a dot or a blank left in \"" + name + "\"");
  print::barcode::AddressedAbroad({"Pat Receiver", bytes});
  return 0;
}
