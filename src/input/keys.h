// src/input/ -- what the player does: the input polls and the wait for a
// key or click (keys.h), the mouse driver's interface (mouse.h), the
// picture buttons and the Yes/No dialog (buttons.h). May use text/, gfx/,
// data/ and the seam (platform/).
//
// Key words, and the polls every screen reads its input with.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"

namespace bz {

KeyCode PollInput(int16_t report_presses);
void FlushKeys();
void WaitKeyOrClick();

}  // namespace bz
