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

// A file as a Linux editor writes it: LF line ends, UTF-8, a character code page
// 437 lacks and more than eight lines. It shows by its glyphs and comes back byte for
// byte when the editor is left for the menu.
TEST(AddressE2E, ALinuxFileIsShownByItsGlyphsAndSavedAsItWas) {
  TempDir dir;
  const std::string file =
      "Ren\xC3\xA9 M\xC3\xBCller\n\n\n\n\xC5\x81\xC3\xB3"
      "d\xC5\xBA 5\n\n\nZ\xC3\xBCrich 8001\n"
      "a ninth line\nand a tenth\n";
  dir.Write("QUAMO.ADD", file);
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  Tmux tmux(options);
  ASSERT_TRUE(tmux.WaitUntil([](const TermScreen& s) {
    return s.Row(12, 8, 12) == ">Ren\u00E9 M\u00FCller";
  })) << tmux.Capture().Text();
  EXPECT_EQ(tmux.Capture().Row(16, 32, 6), "?\u00F3d? 5");
  EXPECT_EQ(tmux.Capture().Row(19, 32, 11), "Z\u00FCrich 8001");
  // Esc on line 2: Esc on line 1 would end the program.
  tmux.Keys({"Down", "Escape"});
  ASSERT_TRUE(tmux.WaitFor("ENTER YOUR CHOICE (0) :")) << tmux.Capture().Text();
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD"), file);
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForExit()) << tmux.Capture().Text();
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD"), file);
  EXPECT_FALSE(std::filesystem::exists(dir / "QUAMO.ADD~"));
}

// Two programs on one file: the save of the one that read it first keeps what the
// other saved meanwhile as QUAMO.ADD~.
TEST(AddressE2E, AnEditSavedByAnotherProgramMeanwhileIsKeptAsABackup) {
  TempDir dir;
  dir.Write("QUAMO.ADD", "Jo Sender\r\n\r\n\r\n\r\nPat\r\n\r\n\r\n\r\n");
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  Tmux first(options), second(options);
  for (Tmux* t : {&first, &second})
    ASSERT_TRUE(t->WaitUntil([](const TermScreen& s) { return s.Row(12, 8, 10) == ">Jo Sender"; }))
        << t->Capture().Text();
  second.Type("Second");  // over "Jo Sen"
  second.Keys({"Down", "Escape"});
  ASSERT_TRUE(second.WaitFor("ENTER YOUR CHOICE (0) :")) << second.Capture().Text();
  const std::string secondSaved = ReadBytes(dir / "QUAMO.ADD");
  EXPECT_EQ(secondSaved, "Secondder\r\n\r\n\r\n\r\nPat\r\n\r\n\r\n\r\n");

  first.Type("First");
  first.Keys({"Down", "Escape"});
  ASSERT_TRUE(first.WaitFor("ENTER YOUR CHOICE (0) :")) << first.Capture().Text();
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD"), "Firstnder\r\n\r\n\r\n\r\nPat\r\n\r\n\r\n\r\n");
  EXPECT_EQ(ReadBytes(dir / "QUAMO.ADD~"), secondSaved);
  for (Tmux* t : {&first, &second}) {
    t->Type("x");
    ASSERT_TRUE(t->WaitForExit()) << t->Capture().Text();
  }
}

}  // namespace
}  // namespace quamo::test
