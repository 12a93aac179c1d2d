/*
 * Runs the settings dialogs against scripted keys and checks the value each leaves in the caller's
 * variable, the text and colours on the screen and the time spent. A dialog reads its keys from
 * the queue, writes the choice through its reference argument and, in the three choice dialogs,
 * holds the result on screen for a second unless Esc was pressed. The point-size dialog is a small
 * loop of two fields and a confirmation, so its scripts have to supply a key for each stage.
 * Callbacks placed between keys look at the screen while the dialog is still waiting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/Keyboard.h"
#include "settings/Dialogs.h"
#include "support/TestSession.h"

namespace quamo::settings {
namespace {

using screen::ExtendedKey;
const std::string kEsc = "\x1b";
const std::string kEnter = "\r";
const std::string kF1 = ExtendedKey(screen::scan::kF1);
// This is the bare scan code, to be passed to keys.Extended, whereas kF1 above is already a
// complete key string for keys.Key.
constexpr int kUp = screen::scan::kUp;

class Dialog : public test::SessionTest {
 protected:
  // Seconds the clock moved while the dialog ran: only waits move it.
  double Elapsed() const { return clock.Seconds() - start_; }
  void StartClock() { start_ = clock.Seconds(); }

 private:
  // The base class, and with it the clock, is built before this member, so tests that never call
  // StartClock measure from the fixture's construction.
  double start_ = clock.Seconds();
};

// --- typeface ---

TEST_F(Dialog, TypefaceKeys) {
  struct Case {
    std::string key;
    std::string before, after;
  } cases[] = {
      {"u", "CG TIMES", "UNIVERSE"},
      {"U", "CG TIMES", "UNIVERSE"},
      {"1", "CG TIMES", "UNIVERSE"},
      {"t", "UNIVERSE", "CG TIMES"},
      {"T", "UNIVERSE", "CG TIMES"},
      {"2", "UNIVERSE", "CG TIMES"},
      {"0", "UNIVERSE", "CG TIMES"},
      {kEnter, "UNIVERSE", "CG TIMES"},
      {"x", "UNIVERSE", "CG TIMES"},
      {" ", "UNIVERSE", "CG TIMES"},
      {kF1, "UNIVERSE", "CG TIMES"},
      // Extended keys whose scan codes are the codes of u and 1 (Ctrl+End, Alt+N).
      {ExtendedKey(117), "UNIVERSE", "CG TIMES"},
      {ExtendedKey(49), "UNIVERSE", "CG TIMES"},
  };
  for (const Case& c : cases) {
    console.Cls();
    std::string typeface = c.before;
    keys.Key(c.key);
    StartClock();
    ChooseTypeface(typeface);
    EXPECT_EQ(typeface, c.after) << "key " << c.key;
    // The label is 19 characters long, so the choice begins in column 22 + 19 = 41, the column
    // whose colours are checked after the loop.
    EXPECT_EQ(Row(17, 22, 27), "TYPE OF FONT (2) : " + c.after) << "key " << c.key;
    EXPECT_GE(Elapsed(), 1.0) << "the choice stays a second";
  }
  EXPECT_EQ(CellAt(17, 41).fg, 14);
  EXPECT_EQ(CellAt(17, 41).bg, 1);
}

TEST_F(Dialog, TypefaceBoxAndHotLetters) {
  std::string typeface = "UNIVERSE";
  keys.Key(kEsc);
  ChooseTypeface(typeface);
  EXPECT_EQ(CellAt(13, 18).ch, 0xC9);
  EXPECT_EQ(CellAt(18, 63).ch, 0xBC) << "frame rows 13-18, columns 18-63";
  EXPECT_EQ(CellAt(19, 65).bg, 0) << "shadow";
  EXPECT_EQ(Row(14, 22, 28), "(1) = Universe (sans serifs)");
  EXPECT_EQ(Row(15, 22, 23), "(2) = cg Times (sefifs)");
  // The text starts in column 22 and its name six columns later, which puts the U in 28. In the
  // second line the c is in 28 and the capital T in 31.
  EXPECT_EQ(CellAt(14, 28).fg, 14) << "U";
  EXPECT_EQ(CellAt(14, 29).fg, 15);
  EXPECT_EQ(CellAt(15, 31).fg, 14) << "T";
  EXPECT_EQ(CellAt(15, 28).fg, 15) << "lower-case c";
  EXPECT_EQ(CellAt(15, 22).bg, 1);
}

TEST_F(Dialog, TypefaceIgnoresThreeToNineAndEscKeepsItWithoutPause) {
  std::string typeface = "CG TIMES";
  // The digits 3 to 9 are skipped, unlike 0 or a letter, which would end the dialog with CG TIMES
  // before the u was read.
  keys.Type("3456789").Key("u");
  ChooseTypeface(typeface);
  EXPECT_EQ(typeface, "UNIVERSE");
  EXPECT_TRUE(keys.Empty()) << "every ignored key was read";

  // Clearing removes the UNIVERSE shown by the first run; otherwise the check for blanks from
  // column 41 would find it.
  console.Cls();
  keys.Type("39").Key(kEsc);
  StartClock();
  ChooseTypeface(typeface);
  EXPECT_EQ(typeface, "UNIVERSE");
  EXPECT_EQ(Elapsed(), 0.0) << "Esc leaves at once";
  EXPECT_EQ(Row(17, 41, 8), std::string(8, ' '));
}

// --- envelope ---

TEST_F(Dialog, EnvelopeSizes) {
  struct Case {
    std::string key;
    int16_t type;
    std::string name;
  } cases[] = {
      {"1", 1, "COM #10"}, {"2", 2, "COM #9"},   {"3", 3, "COM #7"},     {"4", 4, "DL"},
      {"5", 5, "BILL"},    {"6", 6, "ONE FOLD"}, {kEnter, 1, "COM #10"},
  };
  for (const Case& c : cases) {
    console.Cls();
    // The starting type is one the case does not expect, 4 for the case of 6 and 6 for the others,
    // so the stored number must come from the key.
    int16_t type = c.type == 6 ? 4 : 6;
    keys.Key(c.key);
    StartClock();
    ChooseEnvelope(type);
    EXPECT_EQ(type, c.type) << "key " << c.key;
    // The name fills a field of 10 columns: BILL is followed by six blanks. After the 20
    // characters of the label it starts in column 18 + 20 = 38.
    EXPECT_EQ(Row(17, 18, 30),
              "ENVELOPE TYPE (1) : " + c.name + std::string(10 - c.name.size(), ' '));
    EXPECT_GE(Elapsed(), 1.0);
  }
  EXPECT_EQ(CellAt(17, 38).fg, 14);
  EXPECT_EQ(CellAt(17, 38).bg, 3);
}

TEST_F(Dialog, EnvelopeBoxShowsTheSixSizes) {
  int16_t type = 1;
  keys.Key(kEsc);
  ChooseEnvelope(type);
  const std::vector<std::string> lines = {
      "(1) = office #10 (4-1/8 x 9-1/2 in)",    "(2) = office #9  (3-7/8 x 8-7/8 in)",
      "(3) = office #7-3/4 (3-7/8 x 7-1/2 in)", "(4) = dl (110 x 220 mm or 4-1/2 x 8-3/4 in)",
      "(5) = pay-a-bill (3-1/2 x 6-5/8)",       "(6) = one fold (5-3/4 x 8-3/4) for laser cards",
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    // The six lines lie on rows 11 to 16, leaving row 17 for the label and the chosen name.
    int row = 11 + static_cast<int>(i);
    EXPECT_EQ(Row(row, 18, static_cast<int>(lines[i].size())), lines[i]);
    EXPECT_EQ(CellAt(row, 18).fg, 15) << "no hot letters";
    EXPECT_EQ(CellAt(row, 18).bg, 3);
  }
  EXPECT_EQ(CellAt(10, 16).ch, 0xC9);
  EXPECT_EQ(CellAt(18, 66).ch, 0xBC) << "frame rows 10-18, columns 16-66";
  EXPECT_EQ(CellAt(19, 68).bg, 0);
}

TEST_F(Dialog, EnvelopeIgnoresOtherKeysAndEscChangesNothing) {
  int16_t type = 3;
  // Extended keys whose scan codes are the codes of the digits 1 and 4 are no digits.
  keys.Type("079x").Key(kF1).Key(" ").Key(ExtendedKey(49)).Key(ExtendedKey(52)).Key(kEsc);
  StartClock();
  // Where the typeface dialog takes a stray key as a choice, this one goes on waiting, so the type
  // survives and all the keys up to Esc are used up.
  ChooseEnvelope(type);
  EXPECT_EQ(type, 3);
  EXPECT_TRUE(keys.Empty());
  EXPECT_EQ(Elapsed(), 0.0);
  EXPECT_EQ(Row(17, 38, 8), std::string(8, ' '));

  // The 8 lies outside 1 to 6 and is passed over; the 4 after it is what ends the dialog.
  keys.Type("8").Key("4");
  ChooseEnvelope(type);
  EXPECT_EQ(type, 4);
}

// --- output ---

TEST_F(Dialog, OutputDeviceFirstKeyDecides) {
  struct Case {
    std::string key;
    std::string device;
  } cases[] = {
      {"1", "LPT1"},
      {kEnter, "LPT1"},
      {"5", "LPT1"},
      {"x", "LPT1"},
      {kF1, "LPT1"},
      {"2", "LPT2"},
      {"3", "QUAMO.PRT"},
      {ExtendedKey(50), "LPT1"},
      {ExtendedKey(51), "LPT1"},  // scan codes of 2 and 3
  };
  for (const Case& c : cases) {
    console.Cls();
    std::string device = c.device == "LPT1" ? "QUAMO.PRT" : "LPT1";
    keys.Key(c.key);
    StartClock();
    ChooseOutputDevice(device);
    EXPECT_EQ(device, c.device) << "key " << c.key;
    // The device name has 9 columns, the length of QUAMO.PRT, so LPT1 needs five blanks after it
    // to cover a longer name. The label's 14 characters put it in column 36.
    EXPECT_EQ(Row(17, 22, 23), "PRINTER (1) : " + c.device + std::string(9 - c.device.size(), ' '));
    EXPECT_GE(Elapsed(), 1.0);
  }
  EXPECT_EQ(Row(13, 22, 19), "(1) = laserjet LPT1");
  EXPECT_EQ(Row(14, 22, 19), "(2) = laserjet LPT2");
  EXPECT_EQ(Row(15, 22, 20), "(3) = file QUAMO.PRT");
  EXPECT_EQ(CellAt(13, 22).bg, 2);
  EXPECT_EQ(CellAt(17, 36).fg, 14);
  EXPECT_EQ(CellAt(12, 18).ch, 0xC9);
  EXPECT_EQ(CellAt(18, 63).ch, 0xBC);
}

TEST_F(Dialog, OutputDeviceEscKeepsItWithoutPause) {
  std::string device = "LPT2";
  keys.Key(kEsc);
  ChooseOutputDevice(device);
  EXPECT_EQ(device, "LPT2");
  EXPECT_EQ(Elapsed(), 0.0);
  EXPECT_EQ(Row(17, 36, 9), std::string(9, ' '));
}

// --- point sizes ---

class PointSizes : public Dialog {
 protected:
  // The dialog edits both strings in place, so a test that runs it more than once has to set them
  // again first.
  void Run() { EditPointSizes(returnSize, mailingSize); }
  // The blinking full block stands right after the 24 characters of the confirmation question, at
  // column 18 + 24 = 42. The tests use it as the sign that the dialog has reached that question.
  bool BlockShown() const {
    const screen::Cell& c = CellAt(15, 42);
    return c.ch == 0xDB && c.blink && c.fg == 14 && c.bg == 7;
  }
  std::string returnSize = "12";
  std::string mailingSize = "16";
};

TEST_F(PointSizes, TwoDigitsInEachFieldThenConfirm) {
  // These are filled in by the callback, since the block and the hidden cursor matter at the
  // moment the dialog waits for its answer, not after it has returned.
  bool blockAtConfirmation = false, cursorHidden = false;
  keys.Type("10")
      .Type("20")
      .Then([&] {
        blockAtConfirmation = BlockShown();
        cursorHidden = !console.CursorVisible();
      })
      .Key("Y");
  StartClock();
  // No Enter is needed in this script: the second digit fills a field and moves on, so 10 and 20
  // reach the confirmation by themselves.
  Run();
  EXPECT_EQ(returnSize, "10");
  EXPECT_EQ(mailingSize, "20");
  EXPECT_TRUE(blockAtConfirmation);
  EXPECT_TRUE(cursorHidden);
  EXPECT_EQ(Elapsed(), 0.0) << "no pause";
  EXPECT_EQ(Row(12, 18, 41), "Return Address Point Size\xF8  (6-22) 10 pts");
  EXPECT_EQ(Row(13, 18, 41), "Mailing Address Point Size\xF8 (8-34) 20 pts");
  // The literal is split because a hex escape runs on through the hex digits that follow it and
  // would swallow the 7 and the 2.
  EXPECT_EQ(Row(15, 52, 11),
            "\xF8"
            "72pts = 1\"");
  EXPECT_EQ(Row(15, 18, 24), "Font Size Correct (Y) : ");
  EXPECT_EQ(CellAt(12, 18).fg, 0);
  EXPECT_EQ(CellAt(12, 53).fg, 1);
  EXPECT_EQ(CellAt(12, 53).bg, 7);
  EXPECT_EQ(CellAt(15, 18).fg, 14);
  EXPECT_EQ(CellAt(11, 14).ch, 0xC9);
  EXPECT_EQ(CellAt(16, 63).ch, 0xBC) << "frame rows 11-16, columns 14-63";
  EXPECT_EQ(CellAt(17, 65).bg, 0);
  EXPECT_EQ(Row(20, 20, 6), "\xCDOVER\xCD") << "the editor's mode label stays";
}

TEST_F(PointSizes, ConfirmationKeysThatLeave) {
  for (const std::string& key : {kEnter, kEsc, std::string("Y"), std::string("y")}) {
    // The earlier round may have changed the strings, and the checks below are on the values a
    // plain Enter in both fields must keep.
    returnSize = "12", mailingSize = "16";
    keys.Key(kEnter).Key(kEnter).Key(key);
    Run();
    EXPECT_TRUE(keys.Empty());
    EXPECT_EQ(returnSize, "12");
    EXPECT_EQ(mailingSize, "16");
  }
}

TEST_F(PointSizes, EscInTheFirstFieldKeepsWhatWasTyped) {
  keys.Type("9").Key(kEsc);
  Run();
  // The field is typed over, not cleared, so the 9 replaces the 1 of 12 and the old 2 remains.
  EXPECT_EQ(returnSize, "92");
  EXPECT_EQ(mailingSize, "16");
  EXPECT_FALSE(BlockShown()) << "no confirmation";
}

TEST_F(PointSizes, EscInTheSecondFieldLeadsToTheConfirmation) {
  bool block = false;
  // Esc in the second field ends that field only; the dialog still needs the y to finish.
  keys.Key(kEnter).Key(kEsc).Then([&] { block = BlockShown(); }).Key("y");
  Run();
  EXPECT_TRUE(block);
}

TEST_F(PointSizes, OtherKeyAtTheConfirmationErasesTheBlockAndStartsAgain) {
  bool erased = false, textRestored = false;
  // The # is printed over the M of the second label while the question is open. The next callback
  // runs once n has been handled, so finding the M again proves that the labels were redrawn. The
  // new digits then fill both fields and Enter confirms.
  keys.Key(kEnter)
      .Key(kEnter)
      .Then([&] {
        console.Locate(13, 18);
        console.Print("#");
      })
      .Key("n")
      .Then([&] {
        erased = CellAt(15, 42).ch == ' ' && CellAt(15, 42).fg == 0;
        textRestored = CellAt(13, 18).ch == 'M';
      })
      .Type("07")
      .Type("09")
      .Key(kEnter);
  Run();
  EXPECT_TRUE(erased);
  EXPECT_TRUE(textRestored) << "the texts are written again";
  EXPECT_EQ(returnSize, "07");
  EXPECT_EQ(mailingSize, "09");
}

TEST_F(PointSizes, UpAfterTheMailingSizeGoesBackToTheReturnSize) {
  bool textRestored = false;
  // Up is pressed in the second field after the R of the first label has been overwritten; the
  // dialog redraws it and stands in the return size, where 14 is typed.
  keys.Key(kEnter)
      .Then([&] {
        console.Locate(12, 18);
        console.Print("#");
      })
      .Extended(kUp)
      .Then([&] { textRestored = CellAt(12, 18).ch == 'R'; })
      .Type("14")
      .Type("18")
      .Key("Y");
  Run();
  EXPECT_TRUE(textRestored);
  EXPECT_EQ(returnSize, "14");
  EXPECT_EQ(mailingSize, "18");
}

TEST_F(PointSizes, UpInTheReturnSizeLeadsToTheMailingSize) {
  // There is no field above the first, so Up goes on to the second one, which takes the 20 and
  // leaves the return size as it was.
  keys.Extended(kUp).Type("20").Key("Y");
  Run();
  EXPECT_EQ(returnSize, "12");
  EXPECT_EQ(mailingSize, "20");
}

TEST_F(PointSizes, LetterHIsNeitherTakenNorUp) {
  bool block = false;
  // H has code 72, the scan code of Up. It is dropped as a letter, so the 1 and the 8 fill the
  // field as 18.
  keys.Key(kEnter).Type("1H8").Then([&] { block = BlockShown(); }).Key("Y");
  Run();
  EXPECT_TRUE(block) << "straight on to the confirmation";
  EXPECT_EQ(mailingSize, "18");
}

// Only digits are taken; a size left empty or zero keeps the one it had.
TEST_F(PointSizes, DigitsOnlyAndAnEmptyOrZeroSizeKeepsItsValue) {
  struct Case {
    // Each script must leave the field itself, by a second digit or by Enter, because the loop
    // adds just one Enter for the mailing size and a Y for the confirmation.
    std::vector<std::string> keys;  // in the return-size field
    std::string returnSize;
  } cases[] = {
      {{"9", "a", "9"}, "99"},               // two digits fill the field
      {{"x", " ", "-", ".", kEnter}, "12"},  // nothing taken
      {{"\x18", kEnter}, "12"},              // emptied
      {{"0", "0"}, "12"},
      {{"\x18", "0", kEnter}, "12"},
      {{"0", "8"}, "08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    returnSize = "12";
    mailingSize = "16";
    for (const std::string& key : c.keys) keys.Key(key);
    keys.Key(kEnter).Key("Y");
    Run();
    // A script that left the field too early or too late would shift the keys after it, and the
    // queue would not end up empty.
    EXPECT_TRUE(keys.Empty());
    EXPECT_EQ(returnSize, c.returnSize);
    EXPECT_EQ(Row(12, 53, 2), c.returnSize) << "the field shows the size kept";
    EXPECT_EQ(mailingSize, "16");
  }
}

TEST_F(PointSizes, OnlyTheFirstTwoCharactersAreEdited) {
  // The field is two columns wide, so a longer value is cut to 12 by merely passing through it
  // with Enter.
  returnSize = "123";
  keys.Key(kEnter).Key(kEnter).Key("Y");
  Run();
  EXPECT_EQ(returnSize, "12");
}

TEST_F(PointSizes, CursorAndModeCarryOverToTheNextField) {
  std::string label;
  // Right and Ins in the first field, Up ends it at position 2 in insert mode.
  keys.Extended(screen::scan::kRight)
      .Extended(screen::scan::kIns)
      .Extended(kUp)
      .Then([&] { label = Row(20, 20, 6); })
      .Extended(screen::scan::kIns)
      .Type("7")
      .Key("Y");
  // The mailing size opens at position 2 in insert mode. The second Ins returns to typing over,
  // the 7 replaces the 6 of 16, and the full field moves on to the question that Y answers.
  Run();
  EXPECT_EQ(label, "INSERT");
  EXPECT_EQ(mailingSize, "17") << "typing over position 2 filled the field";
}

}  // namespace
}  // namespace quamo::settings
