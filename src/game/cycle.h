// src/game/ -- the game itself: start-up and the endless cycle (cycle.h),
// the title menu, the high-score screens, the play loop, the game-over
// sweep, and the play field: board, pieces, movement, lines and the target.
// May use input/, text/, gfx/, data/ and the seam (platform/).
//
// Start-up and the endless cycle of the game.
#pragma once

namespace bz {

// Start-up in its fixed order (everything up to the first cycle).
void StartUp();
// One cycle: high scores, menu, game, game over, high-score entry.
void PlayGame();
// The program: start-up, then PlayGame for ever. Never returns.
[[noreturn]] void RunBlokzap();

}  // namespace bz
