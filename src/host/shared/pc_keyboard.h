// The PC keyboard as the BIOS sees it, for hosts that get key presses and
// releases from their own machine: scan codes (set 1) are turned into BIOS
// key words through the shift state, typematic repeat is made here by time
// (the operating system's own repeat is to be ignored by the host), and the
// words go into the 15-word type-ahead buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "host/shared/bios_keyboard.h"

namespace bz {

struct KeyShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// Scan codes of the keys the keyboard itself interprets.
namespace scan {
constexpr uint8_t kLeftCtrl = 0x1D;  // the grey one is the right Ctrl
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kAlt = 0x38;       // the grey one is the right Alt
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;  // with Ctrl: Break
}  // namespace scan

// The key word the BIOS stores for a key (scan code, grey = the E0-prefixed
// copy of a key) in a shift state; nothing for keys and combinations that
// store no word (the shift keys themselves, Ctrl-1...). Alt takes precedence
// over Ctrl, Ctrl over Shift; Caps Lock turns letters only, Num Lock the
// keypad only, and the grey cursor block gives the keypad's cursor words
// whatever Num Lock is. Ctrl-Break stores the word 0.
std::optional<uint16_t> BiosKeyWord(uint8_t scan, bool grey, const KeyShiftState& state);

class PcKeyboard {
 public:
  // The BIOS start-up repeat: half a second, then 10.9 keys a second.
  static constexpr uint32_t kDefaultDelayMs = 500;
  static constexpr double kDefaultRate = 10.9;

  explicit PcKeyboard(BiosKeyboard& buffer) : buffer_(buffer) {}

  void SetLocks(bool caps_lock, bool num_lock);
  // Typematic delay and rate (keys a second), also for a key held now.
  void SetRepeat(uint32_t delay_ms, double rate);
  void SetFastRepeat() { SetRepeat(250, 30.0); }

  // A key went down or up at the time ms (any clock, as long as Advance uses
  // the same one). The key pressed last repeats while it is held.
  void KeyDown(uint8_t scan, bool grey, uint32_t ms);
  void KeyUp(uint8_t scan, bool grey);
  // Stores every repeat due by ms.
  void Advance(uint32_t ms);
  // The time of the next repeat, when a key repeats.
  std::optional<uint32_t> NextRepeatMs() const;
  // Forgets held keys and shift keys (the window lost the keyboard).
  void ReleaseAll();

  // Types the character c at the time ms as a person would on the US
  // keyboard: Shift down when the character needs it, the key down and up
  // (and Shift up), so the word of that character goes into the buffer
  // whatever Caps Lock is. The control characters Backspace, Tab, Esc and
  // Enter ('\r' or '\n') type their keys. False, and nothing typed, for a
  // character the keyboard has no key for.
  bool Type(char c, uint32_t ms);

  // True once after Ctrl-Break was pressed.
  bool TakeBreak();

 private:
  void Store(uint8_t scan, bool grey);
  void TrackShiftKey(uint8_t scan, bool grey, bool down);

  BiosKeyboard& buffer_;
  KeyShiftState state_;
  bool left_shift_ = false, right_shift_ = false;
  bool left_ctrl_ = false, right_ctrl_ = false;
  bool left_alt_ = false, right_alt_ = false;
  bool break_pressed_ = false;

  uint32_t delay_ms_ = kDefaultDelayMs;
  double period_ms_ = 1000.0 / kDefaultRate;
  bool repeating_ = false;
  uint8_t repeat_scan_ = 0;
  bool repeat_grey_ = false;
  uint32_t repeat_start_ms_ = 0;  // when the key went down
  uint32_t repeats_done_ = 0;
};

}  // namespace bz
