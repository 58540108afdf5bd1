// The play field's data: the board, the falling piece's shape, the counters
// and the target. Written by the routines of src/game (and by the zone
// editor, which borrows the board's drawing for its grid).
#pragma once

#include <cstdint>

namespace bz {

constexpr int16_t CELL_EMPTY = -1;
constexpr int16_t CELL_TARGET = 100;
constexpr int16_t PIECE_ERASER = -1;
constexpr int kBoardStorageColumns = 25;
constexpr int kBoardStorageRows = 21;

struct FieldState {
  // [column][row]; columns 0 and 16 and row 20 are walls and floor.
  int16_t board[kBoardStorageColumns][kBoardStorageRows] = {};
  int16_t board_columns = 0;  // 17 once the start-up has run
  int16_t board_left = 0;     // screen x of board column 0
  int16_t editor_mode = 0;    // empty cells drawn outlined

  int16_t piece[4][4] = {};   // [column][row] flags
  int16_t piece_size = 0;
  int16_t piece_kinds = 0;    // 7, 12 or 15
  int16_t set_choice = 0;     // 1, 2 or 3
  int16_t sprite_set = 0;     // 0..8

  uint32_t score = 0;
  uint16_t lines = 0;
  uint16_t blocks = 0;
  int16_t level = 0;
  int16_t sound_on = 1;
  int16_t zone = 0;           // 0-based

  int16_t target_col = 0;
  int16_t target_row = 0;
  int16_t target_phase = 0;
  int16_t blink_count = 0;
};

extern FieldState field;

}  // namespace bz
