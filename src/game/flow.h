// The game flow's data: the falling piece, the pace and the zone clock.
// Written by the routines of src/game.
#pragma once

#include <cstdint>

namespace bz {

struct FlowState {
  int16_t piece_kind = 0;
  int16_t next_kind = 0;
  int16_t fall_polls = 0;
  int16_t game_over = 0;
  uint16_t zone_seconds = 0;
  int32_t last_second = 0;
  int16_t col = 0;  // the falling piece's position
  int16_t row = 0;
};

extern FlowState flow;

// Milliseconds one poll of the play loop lasts.
constexpr uint32_t kPollMs = 4;

}  // namespace bz
