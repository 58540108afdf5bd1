// The move tests of the falling piece and its quarter turn.
//
// The piece is itself drawn into the board, so its own cells are occupied
// there: a move test looks only at the faces of the piece that point in the
// direction of the move.
#include "game/movement.h"

#include "game/board.h"
#include "game/flow.h"
#include "game/pieces.h"

namespace bz {

namespace {

bool Block(int i, int j) { return field.piece[i][j] != 0; }

}  // namespace

int16_t BlockedBelow(int16_t col, int16_t row) {
  const int side = PieceSide();
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      if (!Block(i, j)) continue;
      if (j < side - 1 && Block(i, j + 1)) continue;
      if (Occupied(col + i, row + j + 1)) return 1;
    }
  return 0;
}

int16_t BlockedLeft(int16_t col, int16_t row) {
  const int side = PieceSide();
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      if (!Block(i, j)) continue;
      if (i > 0 && Block(i - 1, j)) continue;
      if (Occupied(col + i - 1, row + j)) return 1;
    }
  return 0;
}

int16_t BlockedRight(int16_t col, int16_t row) {
  const int side = PieceSide();
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      if (!Block(i, j)) continue;
      if (i < side - 1 && Block(i + 1, j)) continue;
      if (Occupied(col + i + 1, row + j)) return 1;
    }
  return 0;
}

int16_t RotatePiece(int16_t col, int16_t row) {
  const int side = PieceSide();

  // A quarter turn counter-clockwise: block (c, r) goes to (r, side - 1 - c).
  int16_t turned[4][4] = {};
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) turned[i][j] = field.piece[side - 1 - j][i];

  // The square is brought inside the well, whether the turned blocks need it
  // or not.
  int16_t new_col = col;
  if (col < 1)
    new_col = 1;
  else if (col + side > field.board_columns - 2)
    new_col = static_cast<int16_t>(field.board_columns - side - 1);

  ErasePiece(col, row);  // so the test does not meet the piece itself

  bool fits = true;
  for (int i = 0; i < side && fits; ++i)
    for (int j = 0; j < side; ++j)
      if (turned[i][j] && Occupied(new_col + i, row + j)) {
        fits = false;
        break;
      }

  if (fits) {
    col = new_col;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) field.piece[i][j] = turned[i][j];
  }
  DrawPiece(col, row, flow.piece_kind);
  return col;
}

}  // namespace bz
