// The GAME OVER picture laid into the well.
#pragma once

#include <cstdint>

namespace bz {

extern const int16_t gameover_picture[20][15];
void GameOverSweep();

}  // namespace bz
