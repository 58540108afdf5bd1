// Keys of the PC keyboard held by controls that are not the keyboard's own
// keys (a pad's buttons and stick, the page's touch buttons). Each control
// stands for one key and presses and lets go of it through the same
// PcKeyboard the keyboard uses, so a held control repeats with the
// typematic and its words go into the same 15-key buffer. A key that two
// controls stand for goes down with the first of them and up with the last.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "host/shared/pc_key_table.h"
#include "host/shared/pc_keyboard.h"

namespace bz {

class KeySource {
 public:
  static constexpr int kMaxControls = 32;

  // keys[i] is the key of control i; the table must outlive the source.
  KeySource(PcKeyboard& keyboard, std::span<const PcKey> keys) : keyboard_(keyboard), keys_(keys) {}
  KeySource(const KeySource&) = delete;
  KeySource& operator=(const KeySource&) = delete;
  ~KeySource() { ReleaseAll(); }

  // Control `control` went down (on) or up at the time ms of the keyboard's
  // clock (PcKeyboard::KeyDown); a control already so is left alone.
  void Hold(int control, bool on, uint32_t ms);
  bool Held(int control) const { return held_[static_cast<size_t>(control)]; }
  // Lets go of every key the controls hold.
  void ReleaseAll();

 private:
  PcKeyboard& keyboard_;
  std::span<const PcKey> keys_;
  std::bitset<kMaxControls> held_;
};

}  // namespace bz
