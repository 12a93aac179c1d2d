/*
 * Draws boxes and labels on the session's console, pauses on its clock and reads lines from its
 * scripted keyboard, then compares cells, cursor positions and clock readings with the expected
 * ones. Keys are queued before the call that reads them, and the cursor is placed before a line is
 * read, because the echo starts there.
 */
#include <gtest/gtest.h>

#include "runtime/Clock.h"
#include "runtime/Timer.h"
#include "screen/Platform.h"
#include "screen/Toolkit.h"
#include "support/TestSession.h"

namespace quamo::screen {
namespace {

using test::SessionTest;

class Toolkit : public SessionTest {};

TEST_F(Toolkit, ShadowBoxOfTheTypefaceDialog) {
  console.Color(15, 1);
  // The bounds are top, bottom, left and right and include the shadow. The frame ends one row and
  // two columns earlier, so 13, 19, 18, 65 gives rows 13-18 and columns 18-63, 46 cells wide.
  DrawShadowBox(13, 19, 18, 65, 0);
  EXPECT_EQ(Row(13, 18, 46), "\xC9" + std::string(44, '\xCD') + "\xBB");
  for (int r = 14; r <= 17; ++r) EXPECT_EQ(Row(r, 18, 46), "\xBA" + std::string(44, ' ') + "\xBA");
  EXPECT_EQ(Row(18, 18, 46), "\xC8" + std::string(44, '\xCD') + "\xBC");
  EXPECT_EQ(CellAt(15, 30).bg, 1);
  EXPECT_EQ(CellAt(15, 18).fg, 15);
  // The shadow: columns 64-65 of rows 14-19 and row 19 from column 20 to 65.
  for (int r = 14; r <= 19; ++r)
    for (int c : {64, 65}) EXPECT_EQ(CellAt(r, c).bg, 0) << r << "," << c;
  EXPECT_EQ(CellAt(19, 20).bg, 0);
  EXPECT_EQ(CellAt(19, 65).bg, 0);
  EXPECT_EQ(CellAt(13, 64).ch, ' ');
  EXPECT_EQ(CellAt(13, 64).bg, 0);  // untouched: the screen's own black
  // The box leaves its colours behind: the caller's foreground stays, but the background is now
  // the shadow colour 0 and no longer the 1 set above.
  EXPECT_EQ(console.CurrentForeground(), 15);
  EXPECT_EQ(console.CurrentBackground(), 0);
}

TEST_F(Toolkit, SmallestShadowBoxAndShadowOverDrawnCells) {
  console.Color(7, 7);
  for (int r = 1; r <= 6; ++r) {
    console.Locate(r, 1);
    console.Print(std::string(10, 'x'));
  }
  console.Color(12, 2);
  // With these bounds the frame is only its four corners, rows 2-3 and columns 3-4, with no inside
  // and no straight edges.
  DrawShadowBox(2, 4, 3, 6, 5);
  EXPECT_EQ(Row(2, 3, 2), "\xC9\xBB");
  EXPECT_EQ(Row(3, 3, 2), "\xC8\xBC");
  // Shadow over cells that held x: blanks in the shadow colour, caller's foreground.
  for (auto [r, c] : {std::pair{3, 5}, {3, 6}, {4, 5}, {4, 6}, {4, 6}}) {
    EXPECT_EQ(CellAt(r, c).ch, ' ');
    EXPECT_EQ(CellAt(r, c).bg, 5);
    EXPECT_EQ(CellAt(r, c).fg, 12);
  }
  EXPECT_EQ(Row(4, 5, 2), "  ");
  // The bottom shadow starts two columns right of the frame's left edge, and the side shadow one
  // row below its top, so these two cells keep their x.
  EXPECT_EQ(CellAt(4, 4).ch, 'x');
  EXPECT_EQ(CellAt(2, 5).ch, 'x');
}

TEST_F(Toolkit, HotLabelCapitalsAndOpenBracketInYellow) {
  console.Color(3, 4);
  console.Locate(5, 1);
  WriteHotLabel("(2) = cg Times (sefifs)[a]Z");
  std::string text = "(2) = cg Times (sefifs)[a]Z";
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Codes 65 to 91 are A to Z and the open bracket, so the T, the [ and the Z turn yellow while
    // the closing bracket, code 93, stays white.
    EXPECT_EQ(CellAt(5, 1 + static_cast<int>(i)).fg, c >= 65 && c <= 91 ? 14 : 15) << i;
    EXPECT_EQ(CellAt(5, 1 + static_cast<int>(i)).bg, 4);
  }
  EXPECT_EQ(console.CurrentForeground(), 15);
  console.Foreground(2);
  // An empty label still sets the foreground to 15, so a caller can't count on its own colour
  // after the call.
  WriteHotLabel("");
  EXPECT_EQ(console.CurrentForeground(), 15);
}

TEST_F(Toolkit, PauseWaitsOnTheTickClock) {
  clock.Set(100.0);
  Pause(0);
  EXPECT_DOUBLE_EQ(clock.Seconds(), 100.0);

  // 0.01 s lasts until the next tick of the PC clock.
  clock.Set(runtime::kTickSeconds * 1000 + 0.001);
  double before = clock.Seconds();
  Pause(static_cast<double>(0.01f));
  EXPECT_GE(clock.Seconds(), runtime::kTickSeconds * 1001);
  EXPECT_LT(clock.Seconds() - before, runtime::kTickSeconds + 0.01);

  clock.Set(200.0);
  Pause(0.5);
  // The wait is measured in whole clock ticks, so it may end up to one tick short of the request.
  EXPECT_GE(clock.Seconds() - 200.0, 0.5 - runtime::kTickSeconds);
  EXPECT_LT(clock.Seconds() - 200.0, 0.5 + 2 * runtime::kTickSeconds);
}

TEST_F(Toolkit, PauseAcrossMidnightEndsAfterTheRequestedTime) {
  clock.Set(runtime::kSecondsPerDay - 0.3);
  Pause(1.0);
  // The clock starts again at zero at midnight: 0.3 s pass before it and about 0.7 s after it.
  EXPECT_GE(clock.Seconds(), 0.6);
  EXPECT_LT(clock.Seconds(), 1.0);
}

TEST_F(Toolkit, PauseAndKeyWaitsServeTheTimer) {
  int ticks = 0;
  // Switched on in the tick before 10:00:00, so due at 10:00:00, 10:00:01, ...
  runtime::TimerOn(1.0, [&] { ++ticks; });
  Pause(3.2);
  // 3.2 s take in the calls at :00, :01, :02 and :03; the 2.5 s wait for the key then adds those
  // at :04 and :05.
  EXPECT_EQ(ticks, 4);
  keys.Wait(2.5).Key("a");
  EXPECT_EQ(WaitKey(), "a");
  EXPECT_EQ(ticks, 6);
}

TEST_F(Toolkit, InputLineEchoesEditsAndEnds) {
  console.Locate(16, 28);
  keys.Type("12x").Key("\b").Type("3").Key(ExtendedKey(scan::kLeft)).Key("\r");
  // The backspace takes back the x, the 3 lands in its place, and the Left key is ignored instead
  // of ending or moving the input.
  EXPECT_EQ(InputLine(), "123");
  EXPECT_EQ(Row(16, 28, 4), "123 ");
  EXPECT_EQ(console.CursorRow(), 17);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(Toolkit, InputLineEndingInColumn80MovesOneRowOnly) {
  // The copies prompt filled to the last column.
  console.Locate(16, 28);
  keys.Type(std::string(53, '7')).Key("\r");
  EXPECT_EQ(InputLine(), std::string(53, '7'));
  EXPECT_EQ(CellAt(16, 80).ch, '7');
  // Column 28 plus 53 characters ends exactly in column 80. Enter must not add its own line feed
  // to a wrap, or the cursor would stand in row 18.
  EXPECT_EQ(console.CursorRow(), 17);
  EXPECT_EQ(console.CursorColumn(), 1);
  // A prompt that ends in column 80, with nothing typed.
  console.Locate(20, 70);
  keys.Key("\r");
  EXPECT_EQ(InputLine("TO CONTINUE"), "");
  EXPECT_EQ(Row(20, 70, 11), "TO CONTINUE");
  EXPECT_EQ(console.CursorRow(), 21);
  EXPECT_EQ(console.CursorColumn(), 1);
  // Typed on into the next row, then taken back to column 80.
  console.Locate(22, 78);
  keys.Type("abcd").Key("\b").Key("\b").Key("\r");
  EXPECT_EQ(InputLine(), "ab");
  EXPECT_EQ(Row(23, 1, 2), "  ");
  EXPECT_EQ(console.CursorRow(), 23);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(Toolkit, InputLinePromptEscAndCharacterRange) {
  console.Locate(16, 22);
  keys.Type("abc").Key("\x1b").Type("ok").Key("\x01").Key("\xFF").Key("\x82").Key("\x7f");
  keys.Key("\r");
  // Esc drops the abc but not the prompt. Codes 1 and 255 are refused, while 0x82 and 0x7F are
  // taken and echoed.
  EXPECT_EQ(InputLine("TO CONTINUE"), "ok\x82\x7f");
  EXPECT_EQ(Row(16, 22, 17), "TO CONTINUEok\x82\x7f  ");
}

TEST_F(Toolkit, InputLineShowsTheCursorWhileTypingOnly) {
  console.ShowCursor(false);
  bool visibleWhileTyping = false;
  // The callback runs when the input asks for its next key, the one moment at which the cursor can
  // be seen switched on.
  keys.Then([&] { visibleWhileTyping = console.CursorVisible(); }).Key("\r");
  InputLine();
  EXPECT_TRUE(visibleWhileTyping);
  EXPECT_FALSE(console.CursorVisible());
}

}  // namespace
}  // namespace quamo::screen
