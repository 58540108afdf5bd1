#include "game/game_over.h"

#include "game/board.h"
#include "game/lines.h"
#include "input/keys.h"
#include "platform/dos.h"

namespace bz {

// GAME above OVER in block sprites on a background of sprite 11, one row per
// board row, one column per playable column.
const int16_t gameover_picture[20][15] = {
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {0, 0, 0, 11, 11, 1, 11, 11, 7, 11, 7, 11, 4, 4, 4},
    {0, 11, 11, 11, 1, 11, 1, 11, 7, 7, 7, 11, 4, 11, 11},
    {0, 0, 0, 11, 1, 1, 1, 11, 7, 11, 7, 11, 4, 4, 11},
    {0, 11, 0, 11, 1, 11, 1, 11, 7, 11, 7, 11, 4, 11, 11},
    {0, 0, 0, 11, 1, 11, 1, 11, 7, 11, 7, 11, 4, 4, 4},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 14, 11, 11, 6, 11, 6, 11, 8, 8, 8, 11, 2, 2, 2},
    {14, 11, 14, 11, 6, 11, 6, 11, 8, 11, 11, 11, 2, 11, 2},
    {14, 11, 14, 11, 6, 11, 6, 11, 8, 8, 11, 11, 2, 2, 11},
    {14, 11, 14, 11, 6, 11, 6, 11, 8, 11, 11, 11, 2, 11, 2},
    {11, 14, 11, 11, 11, 6, 11, 11, 8, 8, 8, 11, 2, 11, 2},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
};

void GameOverSweep() {
  constexpr int16_t kRows = 20;
  for (int16_t d = 0; d <= 10; ++d) {
    int16_t lower = static_cast<int16_t>(kRows - d);
    for (int16_t s = 0; s < 15; ++s) {
      SetCell(static_cast<int16_t>(s + 1), d, gameover_picture[d][s]);
      // In the first pass the lower row is the floor: the picture has no
      // row there and the floor is never drawn.
      if (lower < kRows) SetCell(static_cast<int16_t>(s + 1), lower, gameover_picture[lower][s]);
      PlayTone(static_cast<uint16_t>(static_cast<int16_t>(s * 50)));
      DelayMs(1);
    }
    // From the fourth pass on the value is negative: far above hearing.
    PlayTone(static_cast<uint16_t>(static_cast<int16_t>(1000 - 300 * d)));
    DelayMs(16);
  }
  // The last tone stays on until the next landing turns the speaker off.
  FlushKeys();
  WaitKeyOrClick();
}

}  // namespace bz
