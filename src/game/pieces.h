// Piece shapes and their drawing into the board.
#pragma once

#include <cstdint>

#include "game/field.h"

namespace bz {

void SetPieceShape(int16_t kind);
void DrawPiece(int16_t col, int16_t row, int16_t value);
void ErasePiece(int16_t col, int16_t row);
// The side of the square the piece uses, 0..4 whatever piece_size holds.
int PieceSide();

}  // namespace bz
