// The real binary in tmux: Esc in the ready box prints nothing; the editor's help and
// info screens; a resize in the middle of editing. (The job of every envelope size and
// typeface is compared byte for byte in tests/print/PrintJobTest.cpp and its PDF in
// tests/print/pdf/EnvelopePdfTest.cpp; tests/tmux/PrintE2ETest.cpp prints through the
// dialogs of the real binary.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";
const char* const kLines[8] = {"Ann Sender", "12 Side Road", "", "Springfield",
                               "Bob Receiver", "", "1 Main St", "ANYTOWN ST 12345"};

std::string AddressFile() {
  std::string file;
  for (const char* line : kLines) file += std::string(line) + "\r\n";
  return file;
}

// Starts the program on the address file and leaves the editor for the menu.
void ToMenu(Tmux& t) {
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && s.Contains("12345 check 5");
  })) << Dump(t);
}

bool MenuShows(Tmux& t, const std::string& text) {
  return t.WaitUntil(
      [&](const TermScreen& s) { return s.Contains(kMenuReady) && s.Contains(text); });
}

TmuxOptions InDirectory(const TempDir& dir) {
  TmuxOptions o;
  o.command = {QUAMO_BINARY};
  o.workdir = dir.path();
  return o;
}

// Opens a dialog with its menu key, answers its prompt and waits for the menu to
// show the new setting.
void Choose(Tmux& t, const std::string& menuKey, const std::string& prompt,
            const std::string& answer, const std::string& setting) {
  t.Type(menuKey);
  ASSERT_TRUE(t.WaitFor(prompt)) << Dump(t);
  t.Type(answer);
  ASSERT_TRUE(MenuShows(t, setting)) << Dump(t);
}

TEST(EnvelopeE2E, EscapeInTheReadyBoxPrintsNothing) {
  TempDir dir;
  dir.Write("QUAMO.ADD", AddressFile());
  Tmux t(InDirectory(dir));
  ToMenu(t);
  Choose(t, "o", "PRINTER (1) :", "3", "HP LJIII:QUAMO.PRT");
  t.Type("p");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << Dump(t);
  t.Key("Escape");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && !s.Contains("FLAP AWAY");
  })) << Dump(t);
  EXPECT_FALSE(std::filesystem::exists(dir / "QUAMO.PRT"));
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_FALSE(std::filesystem::exists(dir / "QUAMO.PRT"));
}

TEST(EnvelopeE2E, HelpPanelInfoBannerAndAResizeWhileEditing) {
  TempDir dir;
  dir.Write("QUAMO.ADD", AddressFile());
  Tmux t(InDirectory(dir));
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  t.Key("F1");
  ASSERT_TRUE(t.WaitFor("ESC     Menu (or Exit)   INS     Ins/TypeOver")) << Dump(t);
  t.Key("F1");  // on line 2: the logo comes back, the editor stays on line 2
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return !s.Contains("Ins/TypeOver"); }))
      << Dump(t);
  t.Type("x");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(13, 9, 2) == "x2"; })) << Dump(t);
  t.Resize(60, 20);
  ASSERT_TRUE(t.WaitFor("needs a terminal")) << Dump(t);
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  t.Key("F10");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains("Edits both addresses in place") && s.At(14, 8).ch == U'>';
  }))
      << "after the banner the editor goes on one line down\n" << Dump(t);
  t.Key("Escape");
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  std::string saved = dir.Read("QUAMO.ADD");
  EXPECT_EQ(saved.substr(0, 26), "Ann Sender\r\nx2 Side Road\r\n") << "overtype on line 2";
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
}

}  // namespace
}  // namespace quamo::test

namespace quamo::test {
namespace {

TEST(EditorE2E, EveryEditingAndMovingKeyThroughTheTerminal) {
  TempDir dir;
  dir.Write("QUAMO.ADD",
            "Jo Sender\r\n1 Main St\r\n\r\n\r\nPat Receiver\r\n2 Elm St\r\n\r\nANYTOWN ST 12345\r\n");
  Tmux t(InDirectory(dir));
  ASSERT_TRUE(t.WaitFor("Address File=QUAMO.ADD")) << Dump(t);
  auto cursorAt = [&](int column) {
    return t.WaitUntil([&](const TermScreen&) { return t.State().cursorColumn == column; });
  };
  t.Key("End");
  ASSERT_TRUE(cursorAt(18)) << Dump(t);
  t.Type("!");
  t.Keys({"Left", "Left", "Right"});
  ASSERT_TRUE(cursorAt(18)) << Dump(t);
  t.Key("C-w");  // the "!" is a separator: only it goes
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 10) == "Jo Sender "; }))
      << Dump(t);
  t.Keys({"Home", "C-w"});  // the word "Jo" goes, the blank stays
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.Row(12, 9, 8) == " Sender "; }))
      << Dump(t);
  // Enter, Tab, PgDn, PgUp, Ctrl+Home and Ctrl+End each move one line down.
  t.Keys({"Enter", "Tab", "NPage", "PPage", "C-Home", "C-End"});
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(18, 31).ch == U'>'; }))
      << "on line 7\n" << Dump(t);
  t.Keys({"Up", "Up", "Up"});  // line 4, in the return column
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(15, 8).ch == U'>'; })) << Dump(t);
  t.Key("Down");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) { return s.At(16, 31).ch == U'>'; })) << Dump(t);
  t.Type("X");
  t.Key("Escape");
  ASSERT_TRUE(t.WaitFor(kMenuReady)) << Dump(t);
  EXPECT_EQ(dir.Read("QUAMO.ADD"),
            " Sender\r\n1 Main St\r\n\r\n\r\nXat Receiver\r\n2 Elm St\r\n\r\nANYTOWN ST 12345\r\n");
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
}

}  // namespace
}  // namespace quamo::test
