#include "host/shared/pc_keyboard.h"

#include <cmath>

namespace bz {

namespace {

enum class KeyKind : uint8_t { kPlain, kLetter, kKeypad };

// The words of the US keyboard in its four shift states; 0 means the BIOS
// stores nothing. Only the codes of the 84-key keyboard are given, as the
// BIOS read function of the game reports no others.
struct KeyWords {
  uint16_t normal, shift, ctrl, alt;
  KeyKind kind;
};

constexpr KeyWords kNone = {0, 0, 0, 0, KeyKind::kPlain};
constexpr KeyWords L(uint16_t scan, char lower) {  // a letter key
  return {static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(lower)),
          static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(lower - 32)),
          static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(lower - 96)),
          static_cast<uint16_t>(scan << 8), KeyKind::kLetter};
}

constexpr int kTableSize = 0x59;
constexpr KeyWords kKeyWords[kTableSize] = {
    /* 00 */ kNone,
    /* 01 Esc */ {0x011B, 0x011B, 0x011B, 0x0100, KeyKind::kPlain},
    /* 02 1 ! */ {0x0231, 0x0221, 0, 0x7800, KeyKind::kPlain},
    /* 03 2 @ */ {0x0332, 0x0340, 0x0300, 0x7900, KeyKind::kPlain},
    /* 04 3 # */ {0x0433, 0x0423, 0, 0x7A00, KeyKind::kPlain},
    /* 05 4 $ */ {0x0534, 0x0524, 0, 0x7B00, KeyKind::kPlain},
    /* 06 5 % */ {0x0635, 0x0625, 0, 0x7C00, KeyKind::kPlain},
    /* 07 6 ^ */ {0x0736, 0x075E, 0x071E, 0x7D00, KeyKind::kPlain},
    /* 08 7 & */ {0x0837, 0x0826, 0, 0x7E00, KeyKind::kPlain},
    /* 09 8 * */ {0x0938, 0x092A, 0, 0x7F00, KeyKind::kPlain},
    /* 0A 9 ( */ {0x0A39, 0x0A28, 0, 0x8000, KeyKind::kPlain},
    /* 0B 0 ) */ {0x0B30, 0x0B29, 0, 0x8100, KeyKind::kPlain},
    /* 0C - _ */ {0x0C2D, 0x0C5F, 0x0C1F, 0x8200, KeyKind::kPlain},
    /* 0D = + */ {0x0D3D, 0x0D2B, 0, 0x8300, KeyKind::kPlain},
    /* 0E Backspace */ {0x0E08, 0x0E08, 0x0E7F, 0x0E00, KeyKind::kPlain},
    /* 0F Tab */ {0x0F09, 0x0F00, 0, 0, KeyKind::kPlain},
    /* 10 */ L(0x10, 'q'), L(0x11, 'w'), L(0x12, 'e'), L(0x13, 'r'), L(0x14, 't'),
    /* 15 */ L(0x15, 'y'), L(0x16, 'u'), L(0x17, 'i'), L(0x18, 'o'), L(0x19, 'p'),
    /* 1A [ { */ {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00, KeyKind::kPlain},
    /* 1B ] } */ {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00, KeyKind::kPlain},
    /* 1C Enter */ {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, KeyKind::kPlain},
    /* 1D Ctrl */ kNone,
    /* 1E */ L(0x1E, 'a'), L(0x1F, 's'), L(0x20, 'd'), L(0x21, 'f'), L(0x22, 'g'),
    /* 23 */ L(0x23, 'h'), L(0x24, 'j'), L(0x25, 'k'), L(0x26, 'l'),
    /* 27 ; : */ {0x273B, 0x273A, 0, 0x2700, KeyKind::kPlain},
    /* 28 ' " */ {0x2827, 0x2822, 0, 0x2800, KeyKind::kPlain},
    /* 29 ` ~ */ {0x2960, 0x297E, 0, 0x2900, KeyKind::kPlain},
    /* 2A Left Shift */ kNone,
    /* 2B \ | */ {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00, KeyKind::kPlain},
    /* 2C */ L(0x2C, 'z'), L(0x2D, 'x'), L(0x2E, 'c'), L(0x2F, 'v'), L(0x30, 'b'),
    /* 31 */ L(0x31, 'n'), L(0x32, 'm'),
    /* 33 , < */ {0x332C, 0x333C, 0, 0x3300, KeyKind::kPlain},
    /* 34 . > */ {0x342E, 0x343E, 0, 0x3400, KeyKind::kPlain},
    /* 35 / ? */ {0x352F, 0x353F, 0, 0x3500, KeyKind::kPlain},
    /* 36 Right Shift */ kNone,
    /* 37 keypad * */ {0x372A, 0x372A, 0, 0, KeyKind::kPlain},
    /* 38 Alt */ kNone,
    /* 39 Space */ {0x3920, 0x3920, 0x3920, 0x3920, KeyKind::kPlain},
    /* 3A Caps Lock */ kNone,
    /* 3B F1 */ {0x3B00, 0x5400, 0x5E00, 0x6800, KeyKind::kPlain},
    /* 3C F2 */ {0x3C00, 0x5500, 0x5F00, 0x6900, KeyKind::kPlain},
    /* 3D F3 */ {0x3D00, 0x5600, 0x6000, 0x6A00, KeyKind::kPlain},
    /* 3E F4 */ {0x3E00, 0x5700, 0x6100, 0x6B00, KeyKind::kPlain},
    /* 3F F5 */ {0x3F00, 0x5800, 0x6200, 0x6C00, KeyKind::kPlain},
    /* 40 F6 */ {0x4000, 0x5900, 0x6300, 0x6D00, KeyKind::kPlain},
    /* 41 F7 */ {0x4100, 0x5A00, 0x6400, 0x6E00, KeyKind::kPlain},
    /* 42 F8 */ {0x4200, 0x5B00, 0x6500, 0x6F00, KeyKind::kPlain},
    /* 43 F9 */ {0x4300, 0x5C00, 0x6600, 0x7000, KeyKind::kPlain},
    /* 44 F10 */ {0x4400, 0x5D00, 0x6700, 0x7100, KeyKind::kPlain},
    /* 45 Num Lock */ kNone,
    /* 46 Scroll Lock */ kNone,
    // The keypad: the "shift" column is the digit, given with Num Lock on or
    // Shift held (not both).
    /* 47 Home 7 */ {0x4700, 0x4737, 0x7700, 0, KeyKind::kKeypad},
    /* 48 Up 8 */ {0x4800, 0x4838, 0, 0, KeyKind::kKeypad},
    /* 49 PgUp 9 */ {0x4900, 0x4939, 0x8400, 0, KeyKind::kKeypad},
    /* 4A keypad - */ {0x4A2D, 0x4A2D, 0, 0, KeyKind::kPlain},
    /* 4B Left 4 */ {0x4B00, 0x4B34, 0x7300, 0, KeyKind::kKeypad},
    /* 4C 5 */ {0, 0x4C35, 0, 0, KeyKind::kKeypad},
    /* 4D Right 6 */ {0x4D00, 0x4D36, 0x7400, 0, KeyKind::kKeypad},
    /* 4E keypad + */ {0x4E2B, 0x4E2B, 0, 0, KeyKind::kPlain},
    /* 4F End 1 */ {0x4F00, 0x4F31, 0x7500, 0, KeyKind::kKeypad},
    /* 50 Down 2 */ {0x5000, 0x5032, 0, 0, KeyKind::kKeypad},
    /* 51 PgDn 3 */ {0x5100, 0x5133, 0x7600, 0, KeyKind::kKeypad},
    /* 52 Ins 0 */ {0x5200, 0x5230, 0, 0, KeyKind::kKeypad},
    /* 53 Del . */ {0x5300, 0x532E, 0, 0, KeyKind::kKeypad},
    /* 54..58: no keys of the 84-key keyboard (F11 and F12 came later) */
    kNone, kNone, kNone, kNone, kNone,
};

bool IsGreyCursorKey(uint8_t scan) {
  return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4C && scan != 0x4E;
}

}  // namespace

std::optional<uint16_t> BiosKeyWord(uint8_t scan, bool grey, const KeyShiftState& state) {
  if (scan == scan::kScrollLock && state.ctrl) return 0;  // Ctrl-Break
  if (scan >= kTableSize) return std::nullopt;

  KeyWords keys = kKeyWords[scan];
  if (grey) {
    if (IsGreyCursorKey(scan)) {
      // The grey cursor block: the keypad's cursor words, Num Lock or not.
      keys.shift = keys.normal;
      keys.kind = KeyKind::kPlain;
    } else if (scan == 0x1C) {
      // keypad Enter: as Enter
    } else if (scan == 0x35) {
      keys = {0x352F, 0x352F, 0, 0, KeyKind::kPlain};  // keypad /
    } else {
      return std::nullopt;
    }
  }

  uint16_t word;
  if (state.alt) {
    word = keys.alt;
  } else if (state.ctrl) {
    word = keys.ctrl;
  } else {
    bool shifted = state.shift;
    if (keys.kind == KeyKind::kLetter) shifted = shifted != state.caps_lock;
    if (keys.kind == KeyKind::kKeypad) shifted = shifted != state.num_lock;
    word = shifted ? keys.shift : keys.normal;
  }
  if (word == 0) return std::nullopt;
  return word;
}

void PcKeyboard::SetLocks(bool caps_lock, bool num_lock) {
  state_.caps_lock = caps_lock;
  state_.num_lock = num_lock;
}

void PcKeyboard::SetRepeat(uint32_t delay_ms, double rate) {
  delay_ms_ = delay_ms;
  period_ms_ = 1000.0 / rate;
}

void PcKeyboard::TrackShiftKey(uint8_t scan, bool grey, bool down) {
  switch (scan) {
    case scan::kLeftShift: left_shift_ = down; break;
    case scan::kRightShift: right_shift_ = down; break;
    case scan::kLeftCtrl: (grey ? right_ctrl_ : left_ctrl_) = down; break;
    case scan::kAlt: (grey ? right_alt_ : left_alt_) = down; break;
    default: return;
  }
  state_.shift = left_shift_ || right_shift_;
  state_.ctrl = left_ctrl_ || right_ctrl_;
  state_.alt = left_alt_ || right_alt_;
}

void PcKeyboard::KeyDown(uint8_t scan, bool grey, uint32_t ms) {
  TrackShiftKey(scan, grey, true);
  if (scan == scan::kCapsLock) state_.caps_lock = !state_.caps_lock;
  if (scan == scan::kNumLock) state_.num_lock = !state_.num_lock;

  // Every key that goes down, a shift key too, takes over the repeat.
  repeating_ = scan != scan::kCapsLock && scan != scan::kNumLock && scan != scan::kScrollLock;
  repeat_scan_ = scan;
  repeat_grey_ = grey;
  repeat_start_ms_ = ms;
  repeats_done_ = 0;
  Store(scan, grey);
}

void PcKeyboard::KeyUp(uint8_t scan, bool grey) {
  TrackShiftKey(scan, grey, false);
  if (repeating_ && repeat_scan_ == scan && repeat_grey_ == grey) repeating_ = false;
}

std::optional<uint32_t> PcKeyboard::NextRepeatMs() const {
  if (!repeating_) return std::nullopt;
  // A repeat comes at the first whole millisecond that is not early.
  return repeat_start_ms_ +
         static_cast<uint32_t>(std::ceil(delay_ms_ + repeats_done_ * period_ms_));
}

void PcKeyboard::Advance(uint32_t ms) {
  // A repeat is due when its time is not after ms (times wrap with the clock).
  for (int stored = 0;; ++stored) {
    std::optional<uint32_t> next = NextRepeatMs();
    if (!next || static_cast<int32_t>(ms - *next) < 0) return;
    if (stored == BiosKeyboard::kCapacity) {
      // A key held while nobody looked fills the buffer once; the repeats
      // beyond that would only have been lost.
      repeats_done_ = static_cast<uint32_t>((ms - repeat_start_ms_ - delay_ms_) / period_ms_) + 1;
      return;
    }
    ++repeats_done_;
    Store(repeat_scan_, repeat_grey_);
  }
}

void PcKeyboard::ReleaseAll() {
  left_shift_ = right_shift_ = left_ctrl_ = right_ctrl_ = left_alt_ = right_alt_ = false;
  state_.shift = state_.ctrl = state_.alt = false;
  repeating_ = false;
}

bool PcKeyboard::Type(char c, uint32_t ms) {
  if (c == '\n') c = '\r';
  const auto ch = static_cast<uint8_t>(c);
  if (ch == 0) return false;  // a word with a character 0 types none
  // The main keys only: the keypad's characters are on them too.
  for (uint8_t scan = 1; scan < kTableSize; ++scan) {
    const KeyWords& keys = kKeyWords[scan];
    if (keys.kind == KeyKind::kKeypad) continue;
    for (bool shift : {false, true}) {
      const uint16_t word = shift ? keys.shift : keys.normal;
      if (word == 0 || (word & 0xFF) != ch) continue;
      // Caps Lock turns the letters: Shift then gives the other case. The
      // shift keys held are held again after the character.
      const KeyShiftState held = state_;
      state_.shift = keys.kind == KeyKind::kLetter ? shift != state_.caps_lock : shift;
      state_.ctrl = state_.alt = false;
      KeyDown(scan, false, ms);
      KeyUp(scan, false);
      state_ = held;
      return true;
    }
  }
  return false;
}

bool PcKeyboard::TakeBreak() {
  bool b = break_pressed_;
  break_pressed_ = false;
  return b;
}

void PcKeyboard::Store(uint8_t scan, bool grey) {
  std::optional<uint16_t> word = BiosKeyWord(scan, grey, state_);
  if (!word) return;
  if (*word == 0) {
    // Ctrl-Break empties the type-ahead buffer and leaves the word 0 in it.
    buffer_.Clear();
    break_pressed_ = true;
  }
  buffer_.Push(*word);
}

}  // namespace bz
