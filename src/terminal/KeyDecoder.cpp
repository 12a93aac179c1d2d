#include "terminal/KeyDecoder.h"

#include "runtime/Cp437.h"
#include "screen/Keyboard.h"

namespace quamo::terminal {

using namespace screen;

namespace {

constexpr char kEsc = '\x1b';
// Longer than any key sequence; an endless parameter list is dropped at this length.
constexpr size_t kMaxSequence = 64;

struct Capability {
  const char* name;
  int scan;
};
// clang-format off
constexpr Capability kCapabilities[] = {
    {"kcuu1", scan::kUp},
    {"kcud1", scan::kDown},
    {"kcub1", scan::kLeft},
    {"kcuf1", scan::kRight},
    {"khome", scan::kHome},
    {"kend", scan::kEnd},
    {"kpp", scan::kPgUp},
    {"knp", scan::kPgDn},
    {"kich1", scan::kIns},
    {"kdch1", scan::kDel},
    {"kf1", scan::kF1},
    {"kf2", scan::kF2},
    {"kf3", scan::kF3},
    {"kf4", scan::kF4},
    {"kf5", scan::kF5},
    {"kf6", scan::kF6},
    {"kf7", scan::kF7},
    {"kf8", scan::kF8},
    {"kf9", scan::kF9},
    {"kf10", scan::kF10},
    {"kLFT5", scan::kCtrlLeft},
    {"kRIT5", scan::kCtrlRight},
    {"kHOM5", scan::kCtrlHome},
    {"kEND5", scan::kCtrlEnd},
    {"kf11", scan::kF11},
    {"kf12", scan::kF12},
    {"kcbt", scan::kShiftTab},
    {"kPRV5", scan::kCtrlPgUp},
    {"kNXT5", scan::kCtrlPgDn},
    {"kUP5", scan::kCtrlUp},
    {"kDN5", scan::kCtrlDown},
};
// clang-format on

struct Fallback {
  const char* sequence;  // after the ESC
  int scan;              // extended key, or 0 for the character `ch`
  char ch = 0;
};
// Forms of xterm and its kin in both cursor-key modes, of VT220-style editing keys,
// of rxvt and of the linux console, for descriptions that lack them.
constexpr Fallback kFallbacks[] = {
    {"[A", scan::kUp},
    {"OA", scan::kUp},
    {"[B", scan::kDown},
    {"OB", scan::kDown},
    {"[C", scan::kRight},
    {"OC", scan::kRight},
    {"[D", scan::kLeft},
    {"OD", scan::kLeft},
    {"OH", scan::kHome},
    {"[H", scan::kHome},
    {"[1~", scan::kHome},
    {"[7~", scan::kHome},
    {"OF", scan::kEnd},
    {"[F", scan::kEnd},
    {"[4~", scan::kEnd},
    {"[8~", scan::kEnd},
    {"[2~", scan::kIns},
    {"[3~", scan::kDel},
    {"[5~", scan::kPgUp},
    {"[6~", scan::kPgDn},
    {"OP", scan::kF1},
    {"OQ", scan::kF2},
    {"OR", scan::kF3},
    {"OS", scan::kF4},
    {"[11~", scan::kF1},
    {"[12~", scan::kF2},
    {"[13~", scan::kF3},
    {"[14~", scan::kF4},
    {"[[A", scan::kF1},
    {"[[B", scan::kF2},
    {"[[C", scan::kF3},
    {"[[D", scan::kF4},
    {"[[E", scan::kF5},
    {"[15~", scan::kF5},
    {"[17~", scan::kF6},
    {"[18~", scan::kF7},
    {"[19~", scan::kF8},
    {"[20~", scan::kF9},
    {"[21~", scan::kF10},
    {"[1;5D", scan::kCtrlLeft},
    {"[5D", scan::kCtrlLeft},
    {"O5D", scan::kCtrlLeft},
    {"Od", scan::kCtrlLeft},
    {"[1;5C", scan::kCtrlRight},
    {"[5C", scan::kCtrlRight},
    {"O5C", scan::kCtrlRight},
    {"Oc", scan::kCtrlRight},
    {"[1;5H", scan::kCtrlHome},
    {"[1;5~", scan::kCtrlHome},
    {"[7;5~", scan::kCtrlHome},
    {"[7^", scan::kCtrlHome},
    {"O5H", scan::kCtrlHome},
    {"[1;5F", scan::kCtrlEnd},
    {"[4;5~", scan::kCtrlEnd},
    {"[8;5~", scan::kCtrlEnd},
    {"[8^", scan::kCtrlEnd},
    {"O5F", scan::kCtrlEnd},
    {"[23~", scan::kF11},
    {"[24~", scan::kF12},
    {"[Z", scan::kShiftTab},
    {"[5;5~", scan::kCtrlPgUp},
    {"[5^", scan::kCtrlPgUp},
    {"[6;5~", scan::kCtrlPgDn},
    {"[6^", scan::kCtrlPgDn},
    {"[1;5A", scan::kCtrlUp},
    {"O5A", scan::kCtrlUp},
    {"Oa", scan::kCtrlUp},
    {"[1;5B", scan::kCtrlDown},
    {"O5B", scan::kCtrlDown},
    {"Ob", scan::kCtrlDown},
    // The numeric keypad in application mode, should the terminal be left in it.
    {"OM", 0, '\r'},
    {"Oj", 0, '*'},
    {"Ok", 0, '+'},
    {"Ol", 0, ','},
    {"Om", 0, '-'},
    {"On", 0, '.'},
    {"Oo", 0, '/'},
    {"Op", 0, '0'},
    {"Oq", 0, '1'},
    {"Or", 0, '2'},
    {"Os", 0, '3'},
    {"Ot", 0, '4'},
    {"Ou", 0, '5'},
    {"Ov", 0, '6'},
    {"Ow", 0, '7'},
    {"Ox", 0, '8'},
    {"Oy", 0, '9'},
    {"OX", 0, '='},
};

// The scan code of F1..F12 (`index` 0..11) with xterm's modifier parameter `modifier`:
// 1 none, 2 Shift, 3 Alt, 5 Ctrl; 0 for any other modifier.
int FunctionKeyScan(int index, int modifier) {
  const bool eleventh = index >= 10;
  switch (modifier) {
    case 1:
      return eleventh ? scan::kF11 + index - 10 : scan::kF1 + index;
    case 2:
      return eleventh ? scan::kShiftF11 + index - 10 : scan::kShiftF1 + index;
    case 5:
      return eleventh ? scan::kCtrlF11 + index - 10 : scan::kCtrlF1 + index;
    case 3:
      return eleventh ? scan::kAltF11 + index - 10 : scan::kAltF1 + index;
    default:
      return 0;
  }
}

// xterm's forms of F1..F12 with Shift, Alt or Ctrl (after the ESC): CSI 1;m P..S and
// SS3 m P..S for F1..F4, CSI n;m ~ for all twelve (n as in the VT220 forms).
std::vector<std::pair<std::string, int>> ModifiedFunctionKeys() {
  static constexpr int kNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  std::vector<std::pair<std::string, int>> forms;
  for (int modifier : {2, 3, 5}) {
    const std::string m = std::to_string(modifier);
    for (int i = 0; i < 12; ++i) {
      const int scanCode = FunctionKeyScan(i, modifier);
      forms.emplace_back("[" + std::to_string(kNumbers[i]) + ";" + m + "~", scanCode);
      if (i < 4) {
        forms.emplace_back("[1;" + m + "PQRS"[i], scanCode);
        forms.emplace_back("O" + m + "PQRS"[i], scanCode);
      }
    }
  }
  return forms;
}

bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// Length of the UTF-8 character whose lead byte is `b`, or 0 for a byte that
// cannot lead one.
size_t Utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Whether the second byte may follow the lead byte (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool SecondByteFits(uint8_t lead, uint8_t second) {
  if (!IsContinuation(second)) return false;
  if (lead == 0xE0) return second >= 0xA0;
  if (lead == 0xED) return second < 0xA0;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second < 0x90;
  return true;
}

}  // namespace

KeyDecoder::KeyDecoder(const KeyStrings& terminalKeys) {
  auto add = [this](std::string sequence, std::string key) {
    for (const Binding& b : bindings_)
      if (b.sequence == sequence) return;
    bindings_.push_back({std::move(sequence), std::move(key)});
  };
  for (const Capability& cap : kCapabilities) {
    auto it = terminalKeys.find(cap.name);
    // Only escape sequences: a description that names a lone control code for a
    // key (^H for Left) would take that code away from the key it already is.
    if (it == terminalKeys.end() || it->second.size() < 2 || it->second[0] != kEsc) continue;
    add(it->second, ExtendedKey(cap.scan));
  }
  for (const Fallback& f : kFallbacks)
    add(std::string(1, kEsc) + f.sequence, f.scan ? ExtendedKey(f.scan) : std::string(1, f.ch));
  for (const auto& [sequence, scanCode] : ModifiedFunctionKeys())
    add(std::string(1, kEsc) + sequence, ExtendedKey(scanCode));
}

std::vector<std::string> KeyDecoder::CapabilityNames() {
  std::vector<std::string> names;
  for (const Capability& cap : kCapabilities) names.emplace_back(cap.name);
  return names;
}

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  Decode(false);
}

bool KeyDecoder::Next(std::string& key) {
  if (keys_.empty()) return false;
  key = std::move(keys_.front());
  keys_.pop_front();
  return true;
}

void KeyDecoder::Expire() {
  Decode(true);
  if (skip_ != Skip::None) {
    // Nothing more came: what was being dropped has ended, an ESC it ended in (the
    // start of an ST) with it.
    skip_ = Skip::None;
    buffer_.clear();
  }
}

void KeyDecoder::SkipDropped() {
  size_t i = 0;
  const size_t n = buffer_.size();
  auto at = [&](size_t k) { return static_cast<uint8_t>(buffer_[k]); };
  if (skip_ == Skip::SequenceTail) {
    while (i < n && at(i) >= 0x20 && at(i) <= 0x3F) ++i;
    if (i < n) {
      if (at(i) >= 0x40 && at(i) <= 0x7E) ++i;  // its final byte
      skip_ = Skip::None;                       // anything else is input again
    }
  } else {
    while (i < n) {
      uint8_t b = at(i);
      if (b == 0x07 || b == 0x18 || b == 0x1A) {  // BEL ends it; CAN and SUB cancel it
        ++i;
        skip_ = Skip::None;
        break;
      }
      if (b == static_cast<uint8_t>(kEsc)) {
        if (i + 1 == n) break;  // ST or a new sequence: the next read tells
        if (buffer_[i + 1] == '\\') i += 2;
        skip_ = Skip::None;  // any other ESC starts a sequence of its own
        break;
      }
      ++i;
    }
  }
  buffer_.erase(0, i);
}

int KeyDecoder::SequenceLength() const {
  const std::string& b = buffer_;
  size_t n = b.size();
  if (n < 2) return 0;
  auto at = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  if (b[1] == '[') {
    if (n < 3) return 0;
    if (b[2] == '[') return n < 4 ? 0 : 4;  // linux console function keys
    if (b[2] == 'M') return n < 6 ? 0 : 6;  // mouse report: button, column, row bytes
    size_t i = 2;
    while (i < n && at(i) >= 0x30 && at(i) <= 0x3F) ++i;
    while (i < n && at(i) >= 0x20 && at(i) <= 0x2F) ++i;
    if (i > kMaxSequence) return static_cast<int>(i);  // overlong: the caller drops the rest
    if (i == n) return 0;
    if (at(i) >= 0x40 && at(i) <= 0x7E) return static_cast<int>(i + 1);
    // Broken off by a byte that belongs to no sequence: that byte is input again.
    return static_cast<int>(i);
  }
  if (b[1] == 'O') {
    size_t i = 2;
    while (i < n && at(i) >= 0x30 && at(i) <= 0x3F) ++i;
    if (i > kMaxSequence) return static_cast<int>(i);
    if (i == n) return 0;
    if (at(i) >= 0x40 && at(i) <= 0x7E) return static_cast<int>(i + 1);
    return static_cast<int>(i);
  }
  return -1;
}

void KeyDecoder::Decode(bool expired) {
  while (!buffer_.empty()) {
    if (skip_ != Skip::None) {
      SkipDropped();
      if (skip_ != Skip::None) return;
      continue;
    }
    const uint8_t first = static_cast<uint8_t>(buffer_[0]);
    if (first == static_cast<uint8_t>(kEsc)) {
      const Binding* match = nullptr;
      bool longer = false;  // the bytes so far begin a longer known sequence
      for (const Binding& b : bindings_) {
        const std::string& s = b.sequence;
        if (buffer_.size() >= s.size()) {
          if (buffer_.compare(0, s.size(), s) == 0 && (!match || s.size() > match->sequence.size()))
            match = &b;
        } else if (s.compare(0, buffer_.size(), buffer_) == 0) {
          longer = true;
        }
      }
      if (longer && !expired) return;
      if (match) {
        keys_.push_back(match->key);
        buffer_.erase(0, match->sequence.size());
        continue;
      }
      const char introducer = buffer_.size() > 1 ? buffer_[1] : '\0';
      if ((introducer == 'P' || introducer == 'X') && buffer_.size() == 2) {
        // A DCS or SOS string, or Alt+Shift with P or X when nothing follows in time.
        if (!expired) return;
        keys_.push_back(ExtendedKey(AltLetterScan(introducer)));
        buffer_.clear();
        return;
      }
      if (std::string_view("]P_^X").find(introducer) != std::string_view::npos) {
        // OSC, DCS, APC, PM or SOS: a terminal's string, never typed text.
        buffer_.erase(0, 2);
        skip_ = Skip::String;
        continue;
      }
      int length = SequenceLength();
      if (length > static_cast<int>(kMaxSequence)) {
        // Longer than any key: dropped whole, however many more bytes it has.
        buffer_.erase(0, static_cast<size_t>(length));
        skip_ = Skip::SequenceTail;
        continue;
      }
      if (length > 0) {  // a sequence of no key the program knows: dropped whole
        buffer_.erase(0, static_cast<size_t>(length));
        continue;
      }
      if (length == 0) {
        if (!expired) return;
        if (buffer_.size() == 1) keys_.push_back(std::string(1, kEsc));
        // ESC O with nothing after it in time: Alt+Shift+O.
        if (buffer_ == "\x1bO") keys_.push_back(ExtendedKey(AltLetterScan('O')));
        buffer_.clear();  // an unfinished sequence that will never be finished
        return;
      }
      // ESC before something that starts no sequence: Alt with a key, or ESC ESC.
      const uint8_t second = static_cast<uint8_t>(buffer_[1]);
      if (second == static_cast<uint8_t>(kEsc)) {
        if (buffer_.size() == 2 && !expired) return;
        if (buffer_.size() > 2 && (buffer_[2] == '[' || buffer_[2] == 'O')) {
          // Alt with a cursor or function key (ESC ESC [ A): dropped whole.
          std::string rest = buffer_.substr(1);
          std::swap(rest, buffer_);
          int inner = SequenceLength();
          std::swap(rest, buffer_);
          if (inner == 0 && !expired) return;
          buffer_.erase(0, inner > 0 ? static_cast<size_t>(inner) + 1 : buffer_.size());
          continue;
        }
        keys_.push_back(std::string(1, kEsc));
        buffer_.erase(0, 1);
        continue;
      }
      if (int altScan = AltLetterScan(static_cast<char>(second)); altScan != 0) {
        keys_.push_back(ExtendedKey(altScan));  // Alt with a letter, sent as ESC and the letter
        buffer_.erase(0, 2);
        continue;
      }
      size_t alt = 2;
      if (size_t len = Utf8Length(second); len > 0) {
        if (buffer_.size() < 1 + len && !expired) return;
        alt = std::min(buffer_.size(), 1 + len);
      }
      buffer_.erase(0, alt);
      continue;
    }
    if (first < 0x80) {
      buffer_.erase(0, 1);
      switch (first) {
        case 0x00:
          break;  // Ctrl+Space: no key of the program
        case '\n':
          keys_.push_back("\r");
          break;
        case 0x7F:
          keys_.push_back("\b");
          break;
        default:
          keys_.push_back(std::string(1, static_cast<char>(first)));
      }
      continue;
    }
    // UTF-8: a character code page 437 has becomes its byte; anything else is dropped.
    size_t len = Utf8Length(first);
    if (len == 0) {
      buffer_.erase(0, 1);
      continue;
    }
    size_t have = 1;
    bool broken = false;
    while (have < len && have < buffer_.size()) {
      uint8_t c = static_cast<uint8_t>(buffer_[have]);
      if (have == 1 ? !SecondByteFits(first, c) : !IsContinuation(c)) {
        broken = true;
        break;
      }
      ++have;
    }
    if (broken) {
      buffer_.erase(0, have);  // the offending byte is looked at again
      continue;
    }
    if (have < len) {
      if (!expired) return;
      buffer_.erase(0, have);
      continue;
    }
    char32_t cp = first & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<uint8_t>(buffer_[i]) & 0x3F);
    buffer_.erase(0, len);
    int byte = runtime::cp437::FromUnicode(cp);
    // Glyphs of the control codes (♪ is 13, ← is 27) would act as Enter or Esc.
    if (byte >= 32) keys_.push_back(std::string(1, static_cast<char>(byte)));
  }
}

}  // namespace quamo::terminal
