// The board and its cells on the screen.
#pragma once

#include <cstdint>

#include "game/field.h"
#include "gfx/graphics.h"

namespace bz {

// The well's rows: 0 at the top to 19; row 20 is the floor.
constexpr int kWellRows = 20;

// Draws cell (col, row) and stores value; rows of 20 and more are ignored,
// negative columns are drawn but not stored.
void SetCell(int16_t col, int16_t row, int16_t value);
void SetupZone();

// Whether a piece may not enter board cell (col, row): a value of 0 or more.
// Cells outside the board's storage count as occupied.
bool Occupied(int col, int row);
// The picture of a block value in the current sprite set; the value picks
// one of the set's 15 sprites (values above 14 wrap round).
const Picture& BlockPicture(int value);
// Screen position of the top-left pixel of board cell (col, row).
int16_t CellX(int16_t col);
int16_t CellY(int16_t row);

}  // namespace bz
