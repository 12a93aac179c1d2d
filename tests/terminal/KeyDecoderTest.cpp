#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/Keyboard.h"
#include "terminal/KeyDecoder.h"

namespace quamo::terminal {

using namespace screen;
namespace {

using Keys = std::vector<std::string>;

std::string X(int scan) {
  return ExtendedKey(scan);
}

Keys Drain(KeyDecoder& d) {
  Keys keys;
  std::string k;
  while (d.Next(k)) keys.push_back(k);
  return keys;
}

// All keys from `bytes` fed at once, with the Esc delay passing at the end.
Keys Decode(KeyDecoder& d, std::string_view bytes) {
  d.Feed(bytes);
  d.Expire();
  return Drain(d);
}

std::string Show(const Keys& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (IsExtended(k))
      out += "<x" + std::to_string(static_cast<unsigned char>(k[1])) + ">";
    else
      out += "<" + std::to_string(static_cast<unsigned char>(k[0])) + ">";
  }
  return out;
}

// --- terminal descriptions --------------------------------------------------

class TerminalKeys : public ::testing::TestWithParam<const char*> {};

// Every key string the description names decodes to one extended key, whether it comes
// in one read or byte by byte, and the same one both ways; a few keys of each kind are
// checked by name.
TEST_P(TerminalKeys, DescriptionKeysDecode) {
  KeyDecoder::KeyStrings strings = KeyDecoder::TerminfoKeys(GetParam());
  ASSERT_TRUE(strings.count("kcuu1")) << GetParam();
  KeyDecoder d(strings);
  size_t named = 0;
  for (const std::string& cap : KeyDecoder::CapabilityNames()) {
    auto it = strings.find(cap);
    if (it == strings.end()) continue;
    ++named;
    const Keys whole = Decode(d, it->second);
    ASSERT_EQ(whole.size(), 1u) << GetParam() << " " << cap;
    EXPECT_TRUE(IsExtended(whole[0])) << GetParam() << " " << cap;
    for (char c : it->second) d.Feed(std::string(1, c));
    EXPECT_EQ(Show(Drain(d)), Show(whole)) << GetParam() << " " << cap << " bytewise";
    EXPECT_FALSE(d.Pending());
  }
  EXPECT_GE(named, 18u) << GetParam();
  const std::pair<const char*, int> byName[] = {
      {"kcuu1", scan::kUp},  {"kcub1", scan::kLeft}, {"khome", scan::kHome},
      {"kdch1", scan::kDel}, {"knp", scan::kPgDn},   {"kf1", scan::kF1},
      {"kf5", scan::kF5},    {"kf10", scan::kF10},   {"kLFT5", scan::kCtrlLeft},
  };
  for (auto [cap, scanCode] : byName)
    if (strings.count(cap))
      EXPECT_EQ(Show(Decode(d, strings[cap])), Show({X(scanCode)})) << GetParam() << " " << cap;
}

// Keys every terminal gets, from the description or from the built-in forms.
TEST_P(TerminalKeys, CommonForms) {
  KeyDecoder d(KeyDecoder::TerminfoKeys(GetParam()));
  const std::pair<const char*, int> cases[] = {
      {"\x1b[A", scan::kUp},           {"\x1bOA", scan::kUp},
      {"\x1b[B", scan::kDown},         {"\x1bOB", scan::kDown},
      {"\x1b[C", scan::kRight},        {"\x1bOD", scan::kLeft},
      {"\x1bOH", scan::kHome},         {"\x1b[H", scan::kHome},
      {"\x1b[1~", scan::kHome},        {"\x1b[7~", scan::kHome},
      {"\x1bOF", scan::kEnd},          {"\x1b[F", scan::kEnd},
      {"\x1b[4~", scan::kEnd},         {"\x1b[8~", scan::kEnd},
      {"\x1b[2~", scan::kIns},         {"\x1b[3~", scan::kDel},
      {"\x1b[5~", scan::kPgUp},        {"\x1b[6~", scan::kPgDn},
      {"\x1bOP", scan::kF1},           {"\x1bOS", scan::kF4},
      {"\x1b[11~", scan::kF1},         {"\x1b[14~", scan::kF4},
      {"\x1b[[A", scan::kF1},          {"\x1b[[E", scan::kF5},
      {"\x1b[15~", scan::kF5},         {"\x1b[17~", scan::kF6},
      {"\x1b[21~", scan::kF10},        {"\x1b[1;5D", scan::kCtrlLeft},
      {"\x1b[1;5C", scan::kCtrlRight}, {"\x1b[1;5H", scan::kCtrlHome},
      {"\x1b[1;5F", scan::kCtrlEnd},   {"\x1b[1;5~", scan::kCtrlHome},
      {"\x1b[7;5~", scan::kCtrlHome},  {"\x1b[4;5~", scan::kCtrlEnd},
      {"\x1b[8;5~", scan::kCtrlEnd},
  };
  for (auto [bytes, scanCode] : cases)
    EXPECT_EQ(Show(Decode(d, bytes)), Show({X(scanCode)})) << GetParam() << " " << bytes + 1;
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeys,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(KeyDecoderTerminfo, DescriptionsDifferAsExpected) {
  auto xterm = KeyDecoder::TerminfoKeys("xterm-256color");
  auto linux = KeyDecoder::TerminfoKeys("linux");
  auto screen = KeyDecoder::TerminfoKeys("screen");
  EXPECT_EQ(xterm["kcuu1"], "\x1bOA");
  EXPECT_EQ(xterm["kLFT5"], "\x1b[1;5D");
  EXPECT_EQ(linux["kcuu1"], "\x1b[A");
  EXPECT_EQ(linux["kf1"], "\x1b[[A");
  EXPECT_EQ(screen.count("kLFT5"), 0u);
  EXPECT_THROW(KeyDecoder::TerminfoKeys("no-such-terminal-quamo"), std::runtime_error);
}

// A description's own string wins over a built-in form of the same bytes.
TEST(KeyDecoderTerminfo, DescriptionOverridesBuiltInForm) {
  KeyDecoder d(KeyDecoder::KeyStrings{{"kf5", "\x1b[H"}});
  EXPECT_EQ(Show(Decode(d, "\x1b[H")), Show({X(scan::kF5)}));
  KeyDecoder noControl(
      KeyDecoder::KeyStrings{{"kcub1", "\b"}});  // a lone control code never becomes a key
  EXPECT_EQ(Show(Decode(noControl, "\b")), Show({"\b"}));
}

// --- bytes that are not escape sequences ------------------------------------

TEST(KeyDecoder, ControlKeysAndCharacters) {
  KeyDecoder d;
  const std::pair<std::string, Keys> cases[] = {
      {"\r", {"\r"}},
      {"\n", {"\r"}},
      {"\x7f", {"\b"}},
      {"\b", {"\b"}},
      {"\t", {"\t"}},
      {"\x03", {"\x03"}},
      {"\x13", {"\x13"}},
      {"\x11", {"\x11"}},
      {"\x1a", {"\x1a"}},
      {"\x17", {"\x17"}},
      {"\x18", {"\x18"}},
      {"aZ", {"a", "Z"}},
      {std::string("\0x", 2), {"x"}},  // Ctrl+Space is no key
      {"~ ", {"~", " "}},
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(Show(Decode(d, bytes)), Show(keys)) << bytes;
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePageBytes) {
  KeyDecoder d;
  const std::pair<std::string, Keys> cases[] = {
      {"é", {"\x82"}},
      {"äÖü", {"\x84", "\x99", "\x81"}},
      {"£½", {"\x9c", "\xab"}},
      {"╔═╗", {"\xc9", "\xcd", "\xbb"}},
      {"€x", {"x"}},             // not in the code page
      {"😀y", {"y"}},             // four bytes, not in the code page
      {"♪←☺", {}},               // glyphs of control codes: never Enter or Esc
      {"\xffz", {"z"}},          // invalid byte
      {"\xc3(", {"("}},          // broken character: the next byte counts again
      {"\xc0\xafq", {"q"}},      // overlong form
      {"\xed\xa0\x80w", {"w"}},  // surrogate
      {"\x80", {}},              // stray continuation byte
  };
  for (const auto& [bytes, keys] : cases) EXPECT_EQ(Show(Decode(d, bytes)), Show(keys)) << bytes;
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
  KeyDecoder d;
  d.Feed("\xe2\x95");
  EXPECT_TRUE(Drain(d).empty());
  EXPECT_TRUE(d.Pending());
  d.Feed("\x94");
  EXPECT_EQ(Show(Drain(d)), Show({"\xc9"}));
  d.Feed("\xc3");  // never finished
  d.Expire();
  EXPECT_TRUE(Drain(d).empty());
  EXPECT_FALSE(d.Pending());
}

// --- Esc and escape sequences -------------------------------------------------

TEST(KeyDecoder, LoneEscWaitsForTheEscDelay) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(Drain(d).empty());
  EXPECT_TRUE(d.Pending());
  d.Expire();
  EXPECT_EQ(Show(Drain(d)), Show({"\x1b"}));
  EXPECT_FALSE(d.Pending());
  // Two quick presses of Esc.
  EXPECT_EQ(Show(Decode(d, "\x1b\x1b")), Show({"\x1b", "\x1b"}));
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d(KeyDecoder::TerminfoKeys("xterm-256color"));
  for (std::string part : {"\x1b", "[", "1", ";", "5"}) {
    d.Feed(part);
    EXPECT_TRUE(Drain(d).empty());
  }
  d.Feed("Dz");
  EXPECT_EQ(Show(Drain(d)), Show({X(scan::kCtrlLeft), "z"}));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAfterTheDelay) {
  KeyDecoder d;
  EXPECT_TRUE(Decode(d, "\x1b[1;5").empty());
  EXPECT_FALSE(d.Pending());
  EXPECT_TRUE(Decode(d, "\x1b[1;").empty());
  EXPECT_EQ(Show(Decode(d, "A")), Show({"A"}));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  KeyDecoder d(KeyDecoder::TerminfoKeys("xterm-256color"));
  const std::pair<std::string, Keys> cases[] = {
      {"\x1b[1;2A", {}},                       // Shift+Up
      {"\x1b[1;3D", {}},                       // Alt+Left
      {"\x1b[15;6~", {}},                      // Ctrl+Shift+F5
      {"\x1b" "1", {}},                        // Alt+1
      {"\x1b[M !!b", {"b"}},                   // mouse report, X10 form
      {"\x1b[M\xa0\xc1\xc1q", {"q"}},          // mouse report with high bytes
      {"\x1b[<0;12;5M\x1b[<0;12;5mc", {"c"}},  // mouse report, SGR form
      {"\x1b[I\x1b[Od", {"d"}},                // focus in, focus out
      {"\x1b[200~hi\x1b[201~", {"h", "i"}},    // bracketed paste: the text is typed
      {"\x1b\r", {}},                          // Alt+Enter
      {"\x1b\xc3\xa9k", {"k"}},                // Alt+é
      {"\x1b\x1b[A", {}},                      // Alt+Up, old form
      {"\x1bOE", {}},                          // keypad 5 without Num Lock
      {"\x1b[?1;2c", {}},                      // a device attributes answer
  };
  for (const auto& [bytes, keys] : cases)
    EXPECT_EQ(Show(Decode(d, bytes)), Show(keys)) << Show({bytes});
}

// The keys beyond those the program tests decode to their PC codes (0 and the scan
// code), so that they answer a box that waits for any key: from the description where
// it names them, and from xterm's modifier forms everywhere.
TEST_P(TerminalKeys, ExtendedKeysDecodeToTheirPcCodes) {
  KeyDecoder d(KeyDecoder::TerminfoKeys(GetParam()));
  const std::pair<std::string, int> cases[] = {
      {"\x1b[23~", 133},
      {"\x1b[24~", 134},  // F11, F12
      {"\x1b[1;2P", 84},
      {"\x1bO2Q", 85},  // Shift+F1, Shift+F2
      {"\x1b[1;2S", 87},
      {"\x1b[15;2~", 88},  // Shift+F4, Shift+F5
      {"\x1b[21;2~", 93},
      {"\x1b[23;2~", 135},  // Shift+F10, Shift+F11
      {"\x1b[24;2~", 136},
      {"\x1b[1;5P", 94},  // Shift+F12, Ctrl+F1
      {"\x1b[13;5~", 96},
      {"\x1b[21;5~", 103},  // Ctrl+F3, Ctrl+F10
      {"\x1b[23;5~", 137},
      {"\x1b[24;5~", 138},  // Ctrl+F11, Ctrl+F12
      {"\x1b[1;3P", 104},
      {"\x1b[17;3~", 109},  // Alt+F1, Alt+F6
      {"\x1b[21;3~", 113},
      {"\x1b[23;3~", 139},  // Alt+F10, Alt+F11
      {"\x1b[24;3~", 140},  // Alt+F12
      {"\x1b[5;5~", 132},
      {"\x1b[6;5~", 118},  // Ctrl+PgUp, Ctrl+PgDn
      {"\x1b[1;5A", 141},
      {"\x1b[1;5B", 145},  // Ctrl+Up, Ctrl+Down
      {"\x1bOa", 141},
      {"\x1bOb", 145},  // the same, rxvt
      {"\x1b[Z", 15},   // Shift+Tab
      {"\x1bq", 16},
      {"\x1bp", 25},  // Alt+Q, Alt+P
      {"\x1b"
       "a",
       30},
      {"\x1bl", 38},  // Alt+A, Alt+L
      {"\x1bz", 44},
      {"\x1bm", 50},  // Alt+Z, Alt+M
      {"\x1bQ", 16},
      {"\x1bo", 24},  // Alt+Shift+Q, Alt+O
      {"\x1bO", 24},
      {"\x1bP", 25},  // Alt+Shift+O and P, nothing after them
      {"\x1bX", 45},  // Alt+Shift+X
  };
  for (const auto& [bytes, scanCode] : cases) {
    EXPECT_EQ(Show(Decode(d, bytes)), Show({X(scanCode)})) << GetParam() << " " << bytes.substr(1);
    EXPECT_FALSE(d.Pending());
  }
  // The terminal's own strings for them, where its description has them.
  KeyDecoder::KeyStrings strings = KeyDecoder::TerminfoKeys(GetParam());
  const std::pair<const char*, int> named[] = {{"kf11", 133},  {"kf12", 134},  {"kcbt", 15},
                                               {"kPRV5", 132}, {"kNXT5", 118}, {"kUP5", 141},
                                               {"kDN5", 145}};
  for (auto [cap, scanCode] : named)
    if (strings.count(cap))
      EXPECT_EQ(Show(Decode(d, strings[cap])), Show({X(scanCode)})) << GetParam() << " " << cap;
  // A key typed right after Alt+letter is a key of its own; a DCS string is still dropped.
  EXPECT_EQ(Show(Decode(d,
                        "\x1b"
                        "ab")),
            Show({X(30), "b"}));
  EXPECT_EQ(Show(Decode(d, "\x1bP1$r0m\x1b\\c")), Show({"c"}));
}

TEST(KeyDecoder, ManyKeysInOneRead) {
  KeyDecoder d(KeyDecoder::TerminfoKeys("tmux-256color"));
  d.Feed("ab\x1bOA\x1b[1;5C\r\x1b[3~\x7f");
  EXPECT_EQ(Show(Drain(d)),
            Show({"a", "b", X(scan::kUp), X(scan::kCtrlRight), "\r", X(scan::kDel), "\b"}));
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, KeypadInApplicationMode) {
  KeyDecoder d;
  EXPECT_EQ(Show(Decode(d, "\x1bOq\x1bOy\x1bOM")), Show({"1", "9", "\r"}));
}

}  // namespace
}  // namespace quamo::terminal
