// Piece shapes and their drawing into the board.
#pragma once

#include <cstdint>

#include "game/field.h"

namespace bz {

void SetPieceShape(int16_t kind);
void DrawPiece(int16_t col, int16_t row, int16_t value);
void ErasePiece(int16_t col, int16_t row);

}  // namespace bz
