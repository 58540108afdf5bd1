// A game controller as keys of the PC keyboard, for hosts that have one.
// The pad gives key words and nothing else: its buttons and directions are
// controls of a KeySource, so a held direction repeats with the keyboard's
// typematic and the words go into the same 15-key buffer.
//
//   d-pad and left stick   the four arrow keys (Up turns the piece)
//   A                      Enter
//   X, Y, B                1, 2, 3 (the block sets of the title menu)
//   Start                  P
//   Back                   Esc
#pragma once

#include <cstdint>

#include "host/shared/key_source.h"
#include "host/shared/pc_keyboard.h"

namespace bz {

// The buttons by their place on the pad (A at the bottom, B on the right,
// X on the left, Y at the top), as SDL's game controllers name them.
enum class PadButton { kA, kB, kX, kY, kBack, kStart, kUp, kDown, kLeft, kRight };
enum class PadAxis { kLeftX, kLeftY };  // -32768..32767, right and down positive

class PadKeys {
 public:
  // A stick direction goes down past half its way and up again below a
  // third, so a stick held near the line does not flutter.
  static constexpr int kPressAt = 16384;
  static constexpr int kReleaseBelow = 10923;

  explicit PadKeys(PcKeyboard& keyboard);

  // ms is the keyboard's clock (PcKeyboard::KeyDown).
  void Button(PadButton button, bool down, uint32_t ms);
  void Axis(PadAxis axis, int value, uint32_t ms);
  // Lets go of every key the pad holds (it was unplugged).
  void ReleaseAll() { keys_.ReleaseAll(); }

 private:
  // The controls: the ten buttons, then the stick's four directions.
  static constexpr int kStickLeft = 10, kStickRight = 11, kStickUp = 12, kStickDown = 13;

  KeySource keys_;
};

}  // namespace bz
