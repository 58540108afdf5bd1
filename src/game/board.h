// The board and its cells on the screen.
#pragma once

#include <cstdint>

#include "game/field.h"

namespace bz {

// Draws cell (col, row) and stores value; rows of 20 and more are ignored,
// negative columns are drawn but not stored.
void SetCell(int16_t col, int16_t row, int16_t value);
void SetupZone();

}  // namespace bz
