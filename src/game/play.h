// The game itself: fall steps, keys, landings.
#pragma once

#include <cstdint>

#include "game/flow.h"

namespace bz {

// Polls per fall step for a level.
int16_t PollsForLevel(int16_t level);
// Plays from the first two pieces until game_over is set.
void PlayLoop();
void NextPiece(int16_t& col, int16_t& row);
void ShowTime();

}  // namespace bz
