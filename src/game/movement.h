// Collision tests and the turn of the falling piece.
#pragma once

#include <cstdint>

namespace bz {

int16_t BlockedBelow(int16_t col, int16_t row);
int16_t BlockedLeft(int16_t col, int16_t row);
int16_t BlockedRight(int16_t col, int16_t row);
int16_t RotatePiece(int16_t col, int16_t row);

}  // namespace bz
