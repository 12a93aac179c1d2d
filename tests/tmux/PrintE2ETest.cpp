// The real binary in tmux: settings chosen through the menu and its dialogs, one
// envelope printed to the print file, the file compared byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/PostnetBytes.h"
#include "support/TestSession.h"
#include "support/Tmux.h"

namespace quamo::test {
namespace {

// Drives the built program through tmux as a user would and judges it by its screens and by what
// it leaves on disk: printer bytes, a PDF, error text and an untouched configuration file. Each
// test writes an address file into a temporary directory, starts the program there, waits for the
// editor and leaves it for the menu. Waits on the screen between the keys keep the test in step
// with the program. The files are checked only after the program has exited, so nothing is still
// being written.
constexpr const char* kEditorReady = "Address File=QUAMO.ADD";
constexpr const char* kMenuReady = "ENTER YOUR CHOICE (0) :";

// The menu is back and shows `setting` somewhere.
bool MenuShows(Tmux& t, const std::string& setting) {
  // Both texts must be in the same capture, so neither a setting seen without the prompt nor a
  // menu still showing the old value is enough.
  return t.WaitUntil(
      [&](const TermScreen& s) { return s.Contains(kMenuReady) && s.Contains(setting); });
}

TEST(PrintE2E, SettingsFromTheDialogsReachThePrintFile) {
  TempDir dir;
  // Eight lines, four for the return address and four for the mailing address. The blank second
  // and fifth ones must still take up a line in the print.
  const std::vector<std::string> lines = {
      "Ann Sender",   "",          "12 Side Road",     "Springfield", "",
      "Bob Receiver", "1 Main St", "ANYTOWN ST 12345",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  dir.Write("QUAMO.ADD", file);

  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  Tmux t(options);

  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Keys({"Down", "Escape"});  // leave the editor: saved, ZIP code found
  // The check digit brings the digit sum to a multiple of ten: 1+2+3+4+5 is 15, so 5 is added to
  // make 20.
  ASSERT_TRUE(MenuShows(t, "12345 check 5")) << Dump(t);

  t.Type("e");
  ASSERT_TRUE(t.WaitFor("ENVELOPE TYPE (1) :")) << Dump(t);
  t.Type("4");
  ASSERT_TRUE(MenuShows(t, "Envelope   = DL")) << Dump(t);

  t.Type("t");
  ASSERT_TRUE(t.WaitFor("TYPE OF FONT (2) :")) << Dump(t);
  t.Type("2");
  ASSERT_TRUE(MenuShows(t, "Typeface   = CG TIMES")) << Dump(t);

  t.Type("f");
  ASSERT_TRUE(t.WaitFor("Font Size Correct (Y) :")) << Dump(t);
  t.Type("13");  // fills the return size, on to the mailing size
  t.Type("34");
  t.Type("y");
  ASSERT_TRUE(MenuShows(t, "Font Sizes = 13pt & 34pt")) << Dump(t);

  t.Type("c");
  t.Type("3");
  // Unlike the two-digit font sizes, the single digit does not complete the entry, so Enter has
  // to.
  t.Key("Enter");
  ASSERT_TRUE(MenuShows(t, "Copies     = 3")) << Dump(t);

  t.Type("o");
  ASSERT_TRUE(t.WaitFor("PRINTER (1) :")) << Dump(t);
  t.Type("3");
  ASSERT_TRUE(MenuShows(t, "HP LJIII:QUAMO.PRT")) << Dump(t);

  t.Type("0");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("TO PRINT 3 ENVELOPE(S)")) << Dump(t);
  t.Type(" ");
  // The box must be gone as well as the prompt present, or a capture taken while it is still up
  // could pass and the next key would go to the box.
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && !s.Contains("FLAP AWAY FROM PANEL");
  })) << Dump(t);

  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);

  // DL envelope, CG Times, 13 and 34 points, three copies, bar code of 123455.
  const std::string expected = std::string(
                                   "\x1b"
                                   "E\r\n") +
                               "\x1b&l1O\r\n"
                               "\x1b(10U\x1b(s1p1d12v0s3b4101T\r\n"
                               "\x1b&l3X\r\n"
                               "\x1b&l3H\r\n"
                               "\x1b&l90A\r\n"
                               "\x1b&a 910 V"
                               "\x1b&a 2520 H" +
                               postnet::Barcode("HHHFF HHFHF HHFFH HFHHF HFHFH HFHFH") +
                               "\x1b(s13V"
                               "\x1b&l 8.666666 C"
                               "\x1b(s0B"
                               "\x1b&a 90 V"
                               "\x1b&a 90 HAnn Sender\r\n"
                               "\x1b&a 90 H\r\n"
                               "\x1b&a 90 H12 Side Road\r\n"
                               "\x1b&a 90 HSpringfield\r\n"
                               "\x1b(s34V"
                               "\x1b&l 22.66667 C"
                               "\x1b(s2B"
                               "\x1b&a 1260 V"
                               "\x1b&a 2520 H\r\n"
                               "\x1b&a 2520 HBob Receiver\r\n"
                               "\x1b&a 2520 H1 Main St\r\n"
                               "\x1b&a 2520 HANYTOWN ST 12345\r\n"
                               "\x1b&l0H\r\n"
                               "\x1b"
                               "E\r\n";
  // The line spacing in the expected bytes is two thirds of the point size, as PCL counts it in
  // 1/48 inch: 13 * 48 / 72 gives 8.666666 and 34 * 48 / 72 gives 22.66667.
  EXPECT_EQ(dir.Read("QUAMO.PRT"), expected);
}

// A UTF-8 address abroad through the real binary, LPT1 a PDF file: no bar code on the
// menu, "?" on the screen for the letters code page 437 lacks, the file's own letters
// in the PDF, and a character no typeface has named once on standard error at the end.
TEST(PrintE2E, MailAbroadInTheFilesOwnLettersToAPdf) {
  TempDir dir;
  // The literal is split before the "d" because a hex escape takes every hex digit that follows:
  // "\xB3d" would be one value too large for a byte.
  const std::vector<std::string> lines = {
      "Jo Sender",
      "",
      "",
      "",
      "Jan Kowalski \xE4\xB8\xAD\xE4\xB8\xAD",  // 中中: in no face of the PDF
      "ul. Piotrkowska 104",
      "90-001 \xC5\x81\xC3\xB3"
      "d\xC5\xBA",  // Łódź
      "POLSKA"};
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  dir.Write("QUAMO.ADD", file);

  TmuxOptions options;
  // The redirection keeps the messages off the tmux screen and in a file the test can read. With
  // exec the program replaces the shell, so the exit status checked below is its own.
  options.command = {"sh", "-c", std::string("exec '") + QUAMO_BINARY + "' 2>err.txt"};
  options.workdir = dir.path();
  // No output dialog is visited in this test: LPT1 is the default output, and this variable turns
  // it into a PDF.
  options.env["QUAMO_LPT1"] = "pdf:" + (dir / "envelope.pdf").string();
  Tmux t(options);

  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  // Code page 437 has ó but neither Ł nor ź, hence one letter kept between two question marks.
  EXPECT_TRUE(
      t.Capture().Contains("90-001 ?\xC3\xB3"
                           "d?"))
      << Dump(t);
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(MenuShows(t, "Barcode NONE FOUND check 0")) << Dump(t);
  t.Type("0");
  ASSERT_TRUE(t.WaitFor("FLAP AWAY FROM PANEL")) << Dump(t);
  t.Type(" ");
  ASSERT_TRUE(t.WaitUntil([](const TermScreen& s) {
    return s.Contains(kMenuReady) && !s.Contains("FLAP AWAY FROM PANEL");
  })) << Dump(t);
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);

  ASSERT_TRUE(dir.Exists("envelope.pdf"));
  const std::string command = "pdftotext '" + (dir / "envelope.pdf").string() + "' '" +
                              (dir / "envelope.txt").string() + "'";
  // Needs pdftotext on the machine; without it the shell returns a nonzero status and the test
  // fails rather than skips.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = dir.Read("envelope.txt");
  EXPECT_NE(text.find("90-001 \xC5\x81\xC3\xB3"
                      "d\xC5\xBA"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("POLSKA"), std::string::npos) << text;
  // Once, though drawn twice; what fontconfig draws it with depends on the fonts here.
  const std::string err = dir.Read("err.txt");
  const std::string named =
      "quamo: envelope PDF: Liberation Sans has no \"\xE4\xB8\xAD\" (U+4E2D): ";
  // rfind with position 0 can match only at the start, so this message must be the first thing in
  // the file.
  EXPECT_EQ(err.rfind(named, 0), 0u) << err;
  // The search starts behind the prefix, which itself holds one U+4E2D; a second report for the
  // repeated character would be found here.
  EXPECT_EQ(err.find("U+4E2D", named.size()), std::string::npos) << err;
}

TEST(PrintE2E, QuamoConfGivesTheMenusStartValues) {
  TempDir dir;
  // The address holds a ZIP code, 12180, so the "Barcode OFF" expected below comes from the
  // setting and not from a missing code.
  dir.Write("QUAMO.ADD", "Jo Sender\n\n\n\nPat\n2 Elm St\nTroy, NY 12180\n\n");
  std::filesystem::create_directories(dir / "config/quamo");
  dir.Write("config/quamo/quamo.conf",
            "typeface = times\nenvelope = DL\noutput = QUAMO.PRT\nbarcode = off\n");
  TmuxOptions options;
  options.command = {QUAMO_BINARY};
  options.workdir = dir.path();
  // Points the program at the test's own configuration directory, so the settings of whoever runs
  // the test play no part.
  options.env["XDG_CONFIG_HOME"] = (dir / "config").string();
  Tmux t(options);
  ASSERT_TRUE(t.WaitFor(kEditorReady)) << Dump(t);
  t.Keys({"Down", "Escape"});
  ASSERT_TRUE(MenuShows(t, "CG TIMES")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("QUAMO.PRT")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("DL")) << Dump(t);
  EXPECT_TRUE(t.Capture().Contains("Barcode OFF")) << Dump(t);
  t.Type("x");
  ASSERT_TRUE(t.WaitForExit()) << Dump(t);
  EXPECT_EQ(t.ExitStatus(), 0);
  // Compared after the exit, so that a write on the way out would show too.
  EXPECT_EQ(dir.Read("config/quamo/quamo.conf"),
            "typeface = times\nenvelope = DL\noutput = QUAMO.PRT\nbarcode = off\n")
      << "quamo never writes quamo.conf";
}

}  // namespace
}  // namespace quamo::test
