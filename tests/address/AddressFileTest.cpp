/*
 * Checks byte for byte how an address file is read into eight lines and written back. A typical
 * test plants raw bytes in the fixture's temporary directory through `dir`, calls LoadAddressFile
 * and SaveAddressFile through runtime::Files(), and reads the bytes on disk again. What a load
 * returns carries more than the lines: a later save also needs the encoding, the line ends, the
 * text after the eighth line and the content that was read, so several tests change the disk
 * between load and save. Others plant failures, links or permissions and check that neither the
 * old file nor the edit is lost.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>

#include "address/AddressFile.h"
#include "runtime/DosFileSystem.h"
#include "runtime/Errors.h"
#include "support/TestSession.h"

namespace quamo::address {
namespace {

using test::SessionTest;

// Inside the TEST_F bodies this name means the fixture, which hides the loaded-file type; that is
// why they write address::AddressFile for the latter.
class AddressFile : public SessionTest {};

// Exactly the number of lines that are held, all with CR LF, so a load and a save without a change
// give back these same 24 bytes.
const std::string kEightLines = "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n";

// CR, LF and CR LF each end one line, and an LF is swallowed only when it follows a CR. NULs are
// dropped before that pairing: in a CR NUL NUL LF b the LF still belongs to the CR, giving "a" and
// "b" with no empty line between them.
TEST_F(AddressFile, ReadingRules) {
  struct Case {
    const char* what;
    // Cases with a NUL inside pass an explicit length, since a std::string made from a plain
    // literal would stop at the first NUL.
    std::string bytes;
    AddressLines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"lone LF", "one\ntwo\n", {"one", "two"}},
      {"LF after CR LF is an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"NUL skipped", std::string("a\0b\r\n\0\0", 8), {"ab"}},
      {"NUL between CR and LF", std::string("a\r\0\0\nb\r\n", 8), {"a", "b"}},
      {"last line without CR", "x\r\nlast", {"x", "last"}},
      {"twelve lines",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"Ctrl-Z is a character",
       "a\r\nb\x1a"
       "c\r\n\x1a",
       {"a",
        "b\x1a"
        "c",
        "\x1a"}},
      {"only NULs left is the end", std::string("a\r\n\0\0\0", 6), {"a"}},
      {"control bytes kept", "\x01\x1b[2J\x7f\r\n", {"\x01\x1b[2J\x7f"}},
  };
  // Each round overwrites the same T.ADD, so the result must depend on the new bytes alone.
  for (const Case& c : cases) {
    dir.Write("T.ADD", c.bytes);
    EXPECT_EQ(LoadAddressFile(runtime::Files(), "T.ADD").lines, c.lines) << c.what;
  }
}

// 5000 characters on one line must come back uncut and not be split over the following lines.
TEST_F(AddressFile, LongLinesAreReadWhole) {
  std::string longLine(5000, 'w');
  dir.Write("T.ADD", longLine + "\r\n");
  EXPECT_EQ(LoadAddressFile(runtime::Files(), "T.ADD").lines[0], longLine);
}

// Leading blanks and empty lines in the middle are content and must survive. An address without
// text is still written as eight bare line ends, 16 bytes, not as an empty file.
TEST_F(AddressFile, SaveWritesEightLinesWithCrLf) {
  AddressLines lines{"  Jo Doe", "", "", "", "Pat", "", "", "ANYTOWN ST 12345"};
  SaveAddressFile(runtime::Files(), "T.ADD", NewAddressFile(lines));
  EXPECT_EQ(dir.Read("T.ADD"), "  Jo Doe\r\n\r\n\r\n\r\nPat\r\n\r\n\r\nANYTOWN ST 12345\r\n");
  SaveAddressFile(runtime::Files(), "T.ADD", NewAddressFile({}));
  EXPECT_EQ(dir.Read("T.ADD"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

// Eight CR LF pairs make 16 bytes and the name on the fifth line adds 9, which gives 25.
TEST_F(AddressFile, DefaultContentIs25Bytes) {
  CreateDefaultAddressFile(runtime::Files(), "NEW.ADD");
  EXPECT_EQ(dir.Read("NEW.ADD"), "\r\n\r\n\r\n\r\nPellimore\r\n\r\n\r\n\r\n");
  EXPECT_EQ(dir.Read("NEW.ADD").size(), 25u);
}

TEST_F(AddressFile, SaveKeepsPermissionBitsAndFollowsSymlinks) {
  dir.Write("REAL.ADD", kEightLines);
  ::chmod((dir / "REAL.ADD").c_str(), 0640);
  // The link's target is relative, so it resolves within the test directory.
  std::filesystem::create_symlink("REAL.ADD", dir / "LINK.ADD");
  AddressLines lines{"new"};
  SaveAddressFile(runtime::Files(), "LINK.ADD", NewAddressFile(lines));
  // A save that put its new file in place of the name it was given would turn the link into a
  // regular file and leave REAL.ADD with the old lines.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.ADD"));
  EXPECT_EQ(dir.Read("REAL.ADD").substr(0, 5), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "REAL.ADD").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode, leaving the permission, set-id and sticky bits
  // to compare with the 0640 set above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing is left beside it.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  // The two entries are REAL.ADD and LINK.ADD; a third would be an unfinished new file or a backup
  // that nothing called for.
  EXPECT_EQ(entries, 2);
}

TEST_F(AddressFile, FailedSaveLeavesTheOldFileWhole) {
  dir.Write("T.ADD", kEightLines);
  // The planted failure hits the writing of the new content. The old bytes can only survive it if
  // the save does not truncate or overwrite T.ADD before the new content is complete.
  files.FailOn({test::FailingFileSystem::Op::Write, "T.ADD", runtime::code::kDiskFull, "", 1, 3});
  AddressLines lines{"x", "y"};
  EXPECT_THROW(SaveAddressFile(runtime::Files(), "T.ADD", NewAddressFile(lines)),
               runtime::FatalError);
  EXPECT_EQ(dir.Read("T.ADD"), kEightLines);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1) << "the unfinished new file is removed";
}

// The lines as a Linux editor writes them, and what a save without a change makes
// of each file.
TEST_F(AddressFile, SaveKeepsTheLineEndsTheTextAndTheLinesAfterTheEighth) {
  const std::string twelveLf = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
  struct Case {
    const char* what;
    std::string bytes;
    // The first eight lines get one kind of end: LF if the file used LF alone, otherwise CR LF. So
    // "Jo" LF "Pat" CR LF is saved with CR LF throughout, and short files are filled up to eight
    // lines. What follows the eighth line is copied as it was, including a last line without an
    // end.
    std::string saved;
  } cases[] = {
      {"LF file", "Jo\nPat\n", "Jo\nPat\n\n\n\n\n\n\n"},
      {"LF file, last line without an end", "Jo\nPat", "Jo\nPat\n\n\n\n\n\n\n"},
      {"CR LF file", "Jo\r\nPat\r\n", "Jo\r\nPat\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"mixed ends", "Jo\nPat\r\n", "Jo\r\nPat\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"lone CR", "Jo\rPat\r", "Jo\r\nPat\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"empty file", "", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"twelve LF lines", twelveLf, twelveLf},
      {"twelve CR LF lines, the last without an end", kEightLines + "9\r\n10\r\n11\r\n12",
       kEightLines + "9\r\n10\r\n11\r\n12"},
      {"lines after the eighth keep their own ends", kEightLines + "9\n10\r11\r\n",
       kEightLines + "9\n10\r11\r\n"},
      {"UTF-8", "Zo\xC3\xAB\nRen\xC3\xA9 M\xC3\xBCller\n\n\n\n\n\n\n",
       "Zo\xC3\xAB\nRen\xC3\xA9 M\xC3\xBCller\n\n\n\n\n\n\n"},
      {"UTF-8 without code-page-437 glyphs",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA\n\xE2\x82\xAC 5\n",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA\n\xE2\x82\xAC 5\n\n\n\n\n\n\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFJ\xC3\xB6rg\r\n",
       "\xEF\xBB\xBFJ\xC3\xB6rg\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"UTF-8 beyond the eighth line",
       "1\n2\n3\n4\n5\n6\n7\n8\n\xC5\x81\xC3\xB3"
       "d\xC5\xBA\n",
       "1\n2\n3\n4\n5\n6\n7\n8\n\xC5\x81\xC3\xB3"
       "d\xC5\xBA\n"},
      {"code page 437", "Ren\x82\r\nM\x81ller\r\n",
       "Ren\x82\r\nM\x81ller\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
      {"malformed UTF-8 is code page 437", "\xC3\xA9\xC3\r\n",
       "\xC3\xA9\xC3\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
  };
  // The encoding is judged for the whole file: in C3 A9 C3 CR LF the first two bytes are good
  // UTF-8, but the last C3 has no continuation byte, so all three count as code page 437 and are
  // written back unchanged.
  for (const Case& c : cases) {
    dir.Write("T.ADD", c.bytes);
    SaveAddressFile(runtime::Files(), "T.ADD", LoadAddressFile(runtime::Files(), "T.ADD"));
    EXPECT_EQ(dir.Read("T.ADD"), c.saved) << c.what;
    // The disk still holds what was loaded, so there is no other version to keep.
    EXPECT_FALSE(dir.Exists("T.ADD~")) << c.what;
  }
}

TEST_F(AddressFile, UTF8IsHeldAsCodePage437) {
  dir.Write("T.ADD",
            "\xEF\xBB\xBFRen\xC3\xA9\n\xC5\x81\xC3\xB3"
            "d\xC5\xBA\n");
  AddressLines lines = LoadAddressFile(runtime::Files(), "T.ADD").lines;
  // The byte-order mark is not part of the first line; only the e acute remains, as 0x82.
  EXPECT_EQ(lines[0], "Ren\x82");
  EXPECT_EQ(lines[1],
            "?\xA2"
            "d?")
      << "a character code page 437 lacks shows as ?";
}

// A line edited in code page 437 keeps the characters code page 437 lacks wherever the
// edit left their "?" as it was.
TEST_F(AddressFile, AnEditedLineKeepsTheCharactersTheEditDidNotReach) {
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź, shown as ?\xA2d?
  struct Case {
    const char* what;
    std::string line;  // as the file holds it
    std::string edited;
    std::string saved;
  } cases[] = {
      {"typed after", "Ren\xC3\xA9",
       "Ren\x82"
       "e \x82",
       "Ren\xC3\xA9"
       "e \xC3\xA9"},
      {"typed before", lodz,
       "\x90?\xA2"
       "d?",
       "\xC3\x89" + lodz},
      {"trailing blanks cut", lodz + "  ",
       "?\xA2"
       "d?",
       lodz},
      {"typed between", lodz, "?\xA2-d?", "\xC5\x81\xC3\xB3-d\xC5\xBA"},
      {"a ? replaced", lodz,
       "L\xA2"
       "d?",
       "L\xC3\xB3"
       "d\xC5\xBA"},
      {"all new", "\xE2\x82\xAC 5", "12", "12"},
      {"not changed", "\xE2\x82\xAC 5", "? 5", "\xE2\x82\xAC 5"},
  };
  for (const Case& c : cases) {
    dir.Write("T.ADD", c.line + "\n\xC3\xA9\n");
    address::AddressFile file = LoadAddressFile(runtime::Files(), "T.ADD");
    // The expected bytes below make sense only for a file taken as UTF-8, so a wrong guess stops
    // the test here.
    ASSERT_EQ(file.encoding, runtime::TextEncoding::Utf8) << c.what;
    file.lines[0] = c.edited;
    SaveAddressFile(runtime::Files(), "T.ADD", file);
    EXPECT_EQ(dir.Read("T.ADD"), c.saved + "\n\xC3\xA9\n\n\n\n\n\n\n") << c.what;
  }
}

TEST_F(AddressFile, AFileChangedOnDiskSinceTheLoadIsKeptAsABackup) {
  dir.Write("T.ADD", kEightLines);
  address::AddressFile file = LoadAddressFile(runtime::Files(), "T.ADD");
  file.lines[0] = "mine";
  // LF ends and a ninth line set this version apart from the loaded one: the backup must be an
  // exact copy, not the text passed through the eight-line form.
  const std::string theirs = "theirs\nb\nc\nd\ne\nf\ng\nh\n9\n";
  dir.Write("T.ADD", theirs);
  // These 41 bytes must give way to the 23 of the new backup; writing over them without truncating
  // would leave a tail behind.
  dir.Write("T.ADD~", "an older backup, longer than the new one\n");
  SaveAddressFile(runtime::Files(), "T.ADD", file);
  EXPECT_EQ(dir.Read("T.ADD~"), theirs);
  // The edit is saved with the CR LF ends of the file it was loaded from. Nothing is merged from
  // the other version, not even its ninth line.
  EXPECT_EQ(dir.Read("T.ADD"), "mine\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");

  // The same content written again is no change; a file gone since is none either.
  file = LoadAddressFile(runtime::Files(), "T.ADD");
  // Without this the backup made above would still be there, and the check for no backup could not
  // tell old from new.
  std::filesystem::remove(dir / "T.ADD~");
  // Writing the same bytes again can change the file's times, so the comparison has to go by
  // content.
  dir.Write("T.ADD", dir.Read("T.ADD"));
  SaveAddressFile(runtime::Files(), "T.ADD", file);
  EXPECT_FALSE(dir.Exists("T.ADD~"));
  // With the file gone there is nothing to back up, and the save simply creates it again.
  std::filesystem::remove(dir / "T.ADD");
  SaveAddressFile(runtime::Files(), "T.ADD", file);
  EXPECT_FALSE(dir.Exists("T.ADD~"));
  EXPECT_EQ(dir.Read("T.ADD"), "mine\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
}

// The backup of a file found under another spelling keeps the file's own name.
TEST_F(AddressFile, TheBackupKeepsTheFilesOwnName) {
  std::filesystem::create_directory(dir / "sub");
  for (const std::string& onDisk : {std::string("pl.add"), std::string("sub/Pl.Add")}) {
    SCOPED_TRACE(onDisk);
    // The names differ from those on disk only in case, in the directory part too, so the load and
    // the save both have to find the existing file.
    const std::string asGiven = onDisk.starts_with("sub/") ? "SUB/PL.ADD" : "PL.ADD";
    dir.Write(onDisk, kEightLines);
    address::AddressFile file = LoadAddressFile(runtime::Files(), asGiven);
    dir.Write(onDisk, "theirs\n");
    SaveAddressFile(runtime::Files(), asGiven, file);
    EXPECT_EQ(dir.Read(onDisk + "~"), "theirs\n");
    // The loaded lines were not edited, so the save puts the original content back over the other
    // version.
    EXPECT_EQ(dir.Read(onDisk), kEightLines);
    EXPECT_FALSE(dir.Exists(asGiven + "~"));
  }
}

// The user's character set for as long as the object lives.
class Locale {
 public:
  // The name is copied into a std::string before the locale changes, because a later setlocale
  // call may overwrite the storage its result points to. A missing locale is recorded as a failure
  // but does not stop the test.
  explicit Locale(const char* name) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    if (std::setlocale(LC_CTYPE, name) == nullptr) ADD_FAILURE() << "no locale " << name;
  }
  // The locale belongs to the whole process, so it is put back when the scope ends; otherwise it
  // would leak into the next case and into later tests.
  ~Locale() { std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

// "Zoe" typed with an e diaeresis (code page 437: 0x89): a file that had nothing beyond
// ASCII takes UTF-8 under a UTF-8 locale; code page 437 and UTF-8 files keep theirs.
TEST_F(AddressFile, ATypedCharacterBeyondAsciiIsSavedInTheLocalesEncoding) {
  struct Case {
    const char* what;
    const char* locale;
    // An absent value differs from an empty string: the latter is a file of zero bytes that is
    // written and loaded.
    std::optional<std::string> bytes;  // none: a new file
    std::string saved;                 // line 1 as saved, with its line end
  } cases[] = {
      {"ASCII file, UTF-8 locale", "C.UTF-8", "Jo\r\n", "Zo\xC3\xAB\r\n"},
      {"ASCII LF file, UTF-8 locale", "C.UTF-8", "Jo\n", "Zo\xC3\xAB\n"},
      {"new file, UTF-8 locale", "C.UTF-8", std::nullopt, "Zo\xC3\xAB\r\n"},
      {"empty file, UTF-8 locale", "C.UTF-8", "", "Zo\xC3\xAB\r\n"},
      {"code page 437 file, UTF-8 locale", "C.UTF-8", "Ren\x82\r\n", "Zo\x89\r\n"},
      {"UTF-8 file, UTF-8 locale", "C.UTF-8", "Ren\xC3\xA9\n", "Zo\xC3\xAB\n"},
      {"ASCII file, C locale", "C", "Jo\r\n", "Zo\x89\r\n"},
      {"new file, C locale", "C", std::nullopt, "Zo\x89\r\n"},
      {"UTF-8 file, C locale", "C", "Ren\xC3\xA9\n", "Zo\xC3\xAB\n"},
  };
  for (const Case& c : cases) {
    // Lives through the load and the save of one case, and is undone before the next case sets its
    // own.
    Locale locale(c.locale);
    address::AddressFile file = NewAddressFile({});
    // For a new file nothing is loaded, and the T.ADD left by the case before is simply
    // overwritten.
    if (c.bytes) {
      dir.Write("T.ADD", *c.bytes);
      file = LoadAddressFile(runtime::Files(), "T.ADD");
    }
    file.lines[0] = "Zo\x89";
    SaveAddressFile(runtime::Files(), "T.ADD", file);
    const std::string end = c.saved.ends_with("\r\n") ? "\r\n" : "\n";
    std::string empties;
    for (int i = 0; i < 7; ++i) empties += end;
    EXPECT_EQ(dir.Read("T.ADD"), c.saved + empties) << c.what;
  }
  // Without a character beyond ASCII an ASCII file stays as it was.
  Locale locale("C.UTF-8");
  // The UTF-8 locale alone must not change a byte; it matters only once there is a character to
  // encode.
  dir.Write("T.ADD", kEightLines);
  SaveAddressFile(runtime::Files(), "T.ADD", LoadAddressFile(runtime::Files(), "T.ADD"));
  EXPECT_EQ(dir.Read("T.ADD"), kEightLines);
}

// The other version goes to the first name that can take it; the user's edit is
// saved in every case.
TEST_F(AddressFile, ABackupThatCannotBeWrittenGoesToTheNextFreeName) {
  const std::string mine = "mine\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n";
  const std::string theirs = "theirs\r\n";
  struct Case {
    const char* what;
    // Runs after the load and after the other version is written, so the obstacle is met first by
    // the save under test.
    std::function<void()> plant;
    const char* backup;  // where theirs is kept
  } cases[] = {
      {"a directory as T.ADD~", [&] { std::filesystem::create_directory(dir / "T.ADD~"); },
       "T.ADD~1"},
      {"T.ADD~1 taken too",
       [&] {
         std::filesystem::create_directory(dir / "T.ADD~");
         dir.Write("T.ADD~1", "kept\r\n");
       },
       "T.ADD~2"},
      {"a dangling link as T.ADD~1 is taken, not followed",
       [&] {
         std::filesystem::create_directory(dir / "T.ADD~");
         std::filesystem::create_symlink(dir / "elsewhere", dir / "T.ADD~1");
       },
       "T.ADD~2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all also takes the directories planted by an earlier case, and removes a link itself
    // rather than its target.
    for (const char* name : {"T.ADD~", "T.ADD~1", "T.ADD~2", "elsewhere"})
      std::filesystem::remove_all(dir / name);
    dir.Write("T.ADD", kEightLines);
    address::AddressFile file = LoadAddressFile(runtime::Files(), "T.ADD");
    file.lines[0] = "mine";
    dir.Write("T.ADD", theirs);
    c.plant();
    EXPECT_NO_THROW(SaveAddressFile(runtime::Files(), "T.ADD", file));
    EXPECT_EQ(dir.Read("T.ADD"), mine);
    EXPECT_EQ(dir.Read(c.backup), theirs);
    // Opening T.ADD~1 for writing through the dangling link would create this file.
    EXPECT_FALSE(dir.Exists("elsewhere")) << "a link is never followed to a new backup";
    // Applies only where T.ADD~1 was planted as a file: in the first case it is the backup itself,
    // and in the third the dangling link does not count as a regular file.
    if (std::string(c.backup) != "T.ADD~1" && std::filesystem::is_regular_file(dir / "T.ADD~1"))
      EXPECT_EQ(dir.Read("T.ADD~1"), "kept\r\n") << "a taken name is never replaced";
  }
}

TEST_F(AddressFile, WhenNoBackupCanBeWrittenTheEditIsSavedThenReported) {
  dir.Write("T.ADD", kEightLines);
  address::AddressFile file = LoadAddressFile(runtime::Files(), "T.ADD");
  file.lines[0] = "mine";
  dir.Write("T.ADD", "theirs\r\n");
  // Stands in the way as a good older backup, which a failed attempt must not destroy.
  dir.Write("T.ADD~", "old backup\r\n");
  struct Case {
    const char* what;
    test::FailingFileSystem::Failure failure;
  } cases[] = {
      {"a full disk",
       {test::FailingFileSystem::Op::Write, "T.ADD~", runtime::code::kDiskFull, "", 1}},
      {"every name refused",
       {test::FailingFileSystem::Op::OpenOutput, "T.ADD~", runtime::code::kPermissionDenied, "",
        1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed in each round, since the save before it left the edit in T.ADD. `file` still carries
    // the content first loaded, so the disk again counts as changed.
    dir.Write("T.ADD", "theirs\r\n");
    files.FailOn(c.failure);
    // The exception does not mean that the edit was lost: the save finishes T.ADD first and then
    // reports the backup's error, so both the code and the new content are checked.
    try {
      SaveAddressFile(runtime::Files(), "T.ADD", file);
      ADD_FAILURE() << "a backup that could not be made is reported";
    } catch (const runtime::FatalError& e) {
      EXPECT_EQ(e.code, c.failure.code);
    }
    EXPECT_EQ(dir.Read("T.ADD"), "mine\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
    EXPECT_EQ(dir.Read("T.ADD~"), "old backup\r\n");
    EXPECT_FALSE(dir.Exists("T.ADD~1"));
  }
}

// As root: a link or a file another user planted as T.ADD~ in a shared sticky
// directory is neither followed nor replaced; the backup goes to T.ADD~1.
TEST_F(AddressFile, ABackupNamePlantedByAnotherUserIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "planting a file of another user needs root";
  // World-writable with the sticky bit, as /tmp usually is: anyone may create names here, but not
  // remove those of others.
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a regular file");
    for (const char* name : {"T.ADD~", "T.ADD~1", "victim"}) std::filesystem::remove(dir / name);
    dir.Write("victim", "VICTIM\r\n");
    if (link)
      std::filesystem::create_symlink(dir / "victim", dir / "T.ADD~");
    else
      dir.Write("T.ADD~", "PLANTED\r\n");
    // lchown changes the owner of the link itself; chown would follow it and give away "victim"
    // instead.
    ASSERT_EQ(::lchown((dir / "T.ADD~").c_str(), 65534, 65534), 0);
    dir.Write("T.ADD", kEightLines);
    address::AddressFile file = LoadAddressFile(runtime::Files(), "T.ADD");
    file.lines[0] = "mine";
    dir.Write("T.ADD", "theirs\r\n");
    EXPECT_NO_THROW(SaveAddressFile(runtime::Files(), "T.ADD", file));
    EXPECT_EQ(dir.Read("T.ADD~1"), "theirs\r\n");
    EXPECT_EQ(dir.Read("victim"), "VICTIM\r\n");
    // In the link round T.ADD~ leads to "victim", which the line above has already checked.
    if (!link) EXPECT_EQ(dir.Read("T.ADD~"), "PLANTED\r\n");
  }
}

// Runs `body` in a child process as an unprivileged user (root may write anything)
// and returns the error code it reported, or 0.
int AsUnprivilegedUser(const std::function<void()>& body) {
  // What the body does to memory, such as attaching a file system, stays in the child; only files
  // on disk and the exit status reach the parent.
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, since without root the process could no longer change it. 200 and 201
    // mark a failed switch of user and an unexpected exception. An exit status keeps only 8 bits,
    // so error codes must fit in them and stay clear of these two.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
    try {
      body();
    } catch (const runtime::ProgramError& e) {
      _exit(e.code());
    } catch (const runtime::FatalError& e) {
      _exit(e.code);
    } catch (...) {
      _exit(201);
    }
    // _exit leaves without running the exit handlers and stream flushes inherited from the test
    // program, and without returning into the parent's tests.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that died by a signal gives -1, which matches no error code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AddressFile, ReadOnlyFileAndDirectoryRefuseTheSaveAndStayWhole) {
  ::chmod(dir.path().c_str(), 0777);
  // The directory is open to all, so replacing the file by a rename would succeed; the save has to
  // respect the file's own read-only mode.
  dir.Write("RO.ADD", kEightLines);
  ::chmod((dir / "RO.ADD").c_str(), 0444);
  runtime::DosFileSystem fs(dir.path().string());
  int code = AsUnprivilegedUser([&] {
    runtime::AttachFileSystem(&fs);
    SaveAddressFile(runtime::Files(), "RO.ADD", NewAddressFile({"x"}));
  });
  EXPECT_EQ(code, runtime::code::kPermissionDenied);
  EXPECT_EQ(dir.Read("RO.ADD"), kEightLines);

  ::chmod((dir / "RO.ADD").c_str(), 0666);
  ::chmod(dir.path().c_str(), 0555);
  // Now the reverse: the file may be written but nothing can be created beside it. The save must
  // refuse rather than fall back to writing over the old content. The directory gets its write
  // permission back before the checks, so that it can be cleaned up.
  code = AsUnprivilegedUser([&] {
    runtime::AttachFileSystem(&fs);
    SaveAddressFile(runtime::Files(), "RO.ADD", NewAddressFile({"x"}));
  });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(code, runtime::code::kPermissionDenied);
  EXPECT_EQ(dir.Read("RO.ADD"), kEightLines);
}

}  // namespace
}  // namespace quamo::address
