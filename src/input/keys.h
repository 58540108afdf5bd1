// Key words, and the polls every screen reads its input with.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"

namespace bz {

KeyCode PollInput(int16_t report_presses);
void FlushKeys();
void WaitKeyOrClick();

}  // namespace bz
