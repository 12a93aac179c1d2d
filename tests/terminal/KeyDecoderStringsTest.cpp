// What a terminal sends without a key behind it: control sequences longer than any
// key and the strings of OSC, DCS, APC, PM and SOS are dropped whole, in one read or
// split across many.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/Keyboard.h"
#include "terminal/KeyDecoder.h"

namespace quamo::terminal {

using namespace screen;
namespace {

using Keys = std::vector<std::string>;

Keys Drain(KeyDecoder& d) {
  Keys keys;
  std::string k;
  while (d.Next(k)) keys.push_back(k);
  return keys;
}

std::string Show(const Keys& keys) {
  std::string out;
  for (const std::string& k : keys)
    out += IsExtended(k) ? "<x" + std::to_string(static_cast<unsigned char>(k[1])) + ">" : k;
  return out;
}

// The keys of `bytes` fed in pieces of `piece` bytes, the Esc delay passing only at
// the end (as when a terminal's answer comes in several reads at once).
std::string Decoded(std::string_view bytes, size_t piece) {
  KeyDecoder d(KeyDecoder::TerminfoKeys("xterm-256color"));
  Keys keys;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    d.Feed(bytes.substr(at, piece));
    for (std::string& k : Drain(d)) keys.push_back(k);
  }
  d.Expire();
  for (std::string& k : Drain(d)) keys.push_back(k);
  EXPECT_FALSE(d.Pending());
  return Show(keys);
}

TEST(KeyDecoderStrings, DroppedWholeInAnyPieces) {
  const std::string longCsi = "\x1b[" + std::string(5000, '9') + "m";
  const std::string longSs3 = "\x1bO" + std::string(300, '1') + "A";
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  const Case cases[] = {
      {"long CSI", "a" + longCsi + "b", "ab"},
      {"long CSI with intermediates", "\x1b[" + std::string(200, '1') + "  q" + "c", "c"},
      {"long CSI broken off by a key", "\x1b[" + std::string(200, ';') + "\rd", "\rd"},
      {"long SS3", longSs3 + "e", "e"},
      {"OSC to BEL", "\x1b]0;title\x07x", "x"},
      {"OSC to ST", "\x1b]11;rgb:0000/0000/0000\x1b\\y", "y"},
      {"long OSC", "\x1b]52;c;" + std::string(10000, 'Q') + "\x07z", "z"},
      {"DCS", "\x1bP1$r0m\x1b\\k", "k"},
      {"APC", "\x1b_Gi=31;OK\x1b\\l", "l"},
      {"PM", "\x1b^privacy\x1b\\m", "m"},
      {"SOS", "\x1bXstart of string\x1b\\n", "n"},
      {"string cut by CAN", "\x1b]0;ti\x18o", "o"},
      {"string cut by a sequence", "\x1b]0;ti\x1b[Ap", "<x72>p"},
      {"string with line ends", "\x1b]0;a\r\nb\x07q", "q"},
      {"key after key", "\x1b]0;t\x07\x1b[B", "<x80>"},
  };
  for (const Case& c : cases)
    for (size_t piece : {c.bytes.size(), size_t{1}, size_t{7}, size_t{64}}) {
      SCOPED_TRACE(::testing::Message() << c.what << ", pieces of " << piece);
      EXPECT_EQ(Decoded(c.bytes, piece), c.keys);
    }
}

// A string the terminal never finishes ends with the Esc delay: keys typed after it
// are keys again.
TEST(KeyDecoderStrings, UnfinishedStringEndsWithTheDelay) {
  KeyDecoder d;
  d.Feed("\x1b]0;never finished");
  EXPECT_TRUE(Drain(d).empty());
  EXPECT_TRUE(d.Pending());
  d.Expire();
  EXPECT_FALSE(d.Pending());
  d.Feed("ok");
  EXPECT_EQ(Show(Drain(d)), "ok");
  // One ending in the ESC of an ST that never came: no Esc key from it.
  d.Feed("\x1bPq\x1b");
  d.Expire();
  EXPECT_TRUE(Drain(d).empty());
  d.Feed("\x1b[" + std::string(100, '5'));
  d.Expire();
  d.Feed("5A");
  EXPECT_EQ(Show(Drain(d)), "5A");
}

}  // namespace
}  // namespace quamo::terminal
