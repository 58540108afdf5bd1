// SDL's keys on the PC keyboard: letters go by the letter the keyboard
// layout gives them (so P pauses and Y answers Yes on every layout), every
// other key by its place, through the shared table of key places.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/shared/pc_key_table.h"

namespace bz {

std::optional<PcKey> PcKeyFor(const SDL_Keysym& key);

}  // namespace bz
