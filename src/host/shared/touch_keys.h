// The on-screen buttons of a touch screen as keys of the PC keyboard, for
// hosts that show them (the page on a phone). Like a pad, the buttons give
// key words and nothing else: each is a control of a KeySource, so a held
// button repeats with the keyboard's typematic and the words go into the
// same 15-key buffer. The host's side names a button by its label:
//
//   Left, Right, Down   the grey arrow keys
//   Turn                the grey Up arrow (it turns the piece)
//   Enter, Esc          Enter, Esc
//   Pause, Sound        P, S
//   1, 2, 3             1, 2, 3 (the block sets of the title menu)
//   Y, N                Y, N (the zone editor's SAVE question)
//   Space, 4, 8         Space, 4, 8 (with 1 and 2, the keys of a replay:
//                       pause and speed)
#pragma once

#include <cstdint>
#include <string_view>

#include "host/shared/key_source.h"
#include "host/shared/pc_keyboard.h"

namespace bz {

class TouchKeys {
 public:
  explicit TouchKeys(PcKeyboard& keyboard);

  // The button named `name` went down or up at the time ms of the
  // keyboard's clock; false for a name that no button has.
  bool Button(std::string_view name, bool down, uint32_t ms);
  // Lets go of every key the buttons hold.
  void ReleaseAll() { keys_.ReleaseAll(); }

 private:
  KeySource keys_;
};

}  // namespace bz
