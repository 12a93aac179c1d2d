/*
 * After each test, reports keys or checks still queued as a failure unless allowed, and writes
 * address files into the temporary directory.
 */
#include "support/TestSession.h"

namespace quamo::test {

void SessionTest::TearDown() {
  if (!scriptLeftAllowed_ && !keys.Empty())
    ADD_FAILURE() << "the script was not used up; left: " << keys.Left();
}

void SessionTest::WriteAddressFile(const std::string& name, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  dir.Write(name, bytes);
}

}  // namespace quamo::test
