#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

using namespace std::chrono_literals;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real program in a terminal: an address typed on the envelope, left with Esc,
// is saved byte for byte and its bar-code string shows in the main menu.
TEST(AddressE2E, TypedAddressIsSavedAndItsBarcodeShownInTheMenu) {
  TempDir dir;
  dir.Write("QUAMO.ADD", "Jo Sender\r\n\r\n\r\n\r\nPat Receiver\r\n\r\n\r\n\r\n");
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  Tmux tmux(options);

  // The editor waits on line 1 with the blinking marker at row 12, column 8.
  ASSERT_TRUE(tmux.WaitUntil([](const TermScreen& s) {
    return s.Row(12, 8, 10) == ">Jo Sender" && s.Row(20, 20, 6) == "\u2550OVER\u2550";
  })) << tmux.Capture().Text();
  EXPECT_TRUE(tmux.Capture().At(12, 8).blink);

  // Line 1 gets a new first word by overtyping; then down to line 8.
  tmux.Type("Al");
  for (int i = 0; i < 7; ++i) tmux.Key("Down");
  ASSERT_TRUE(tmux.WaitUntil([](const TermScreen& s) { return s.Row(19, 31, 1) == ">"; }))
      << tmux.Capture().Text();
  tmux.Type("ANYTOWN ST 12345-6789");
  ASSERT_TRUE(tmux.WaitFor("ANYTOWN ST 12345-6789")) << tmux.Capture().Text();
  tmux.Key("Escape");

  // The main menu shows the digits, " check " and the check digit.
  ASSERT_TRUE(tmux.WaitUntil([](const TermScreen& s) {
    return s.Row(15, 40, 29) == "(8) Barcode 123456789 check 5";
  })) << tmux.Capture().Text();
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD"),
            "Al Sender\r\n\r\n\r\n\r\nPat Receiver\r\n\r\n\r\nANYTOWN ST 12345-6789\r\n");

  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Capture().Text();
  EXPECT_EQ(tmux.ExitStatus(), 0);
}

// Esc on the first line ends the program at once and leaves the file as it was.
TEST(AddressE2E, EscOnTheFirstLineLeavesTheFileUntouched) {
  TempDir dir;
  const std::string original = "Jo Sender  \r\n" + std::string(50, 'q') + "\r\nno line end";
  dir.Write("QUAMO.ADD", original);
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  Tmux tmux(options);
  ASSERT_TRUE(tmux.WaitUntil([](const TermScreen& s) { return s.Row(12, 8, 10) == ">Jo Sender"; }))
      << tmux.Capture().Text();
  tmux.Type("Changed");
  ASSERT_TRUE(tmux.WaitFor("Changed")) << tmux.Capture().Text();
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Capture().Text();
  EXPECT_EQ(tmux.ExitStatus(), 0);
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD"), original);
}

}  // namespace
}  // namespace quamo::test
