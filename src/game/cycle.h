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
