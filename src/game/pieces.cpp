// The fifteen piece shapes (and the full square that blanks the preview),
// and the drawing of the piece into the board.
#include "game/pieces.h"

#include "game/board.h"

namespace bz {

namespace {

struct Shape {
  int16_t size;
  const char* rows[4];  // row 0 on top, 'X' a block
};

// Kinds 0..6 are the standard set, 7..11 the extended additions, 12..14 the
// professional ones.
const Shape kShapes[15] = {
    {3, {".X.", "XXX", "..."}},           // 0  T
    {3, {"...", "X..", "XXX"}},           // 1  J
    {4, {"....", "XXXX", "....", "...."}},  // 2  I
    {3, {"...", ".XX", "XX."}},           // 3  S
    {3, {"...", "..X", "XXX"}},           // 4  L
    {2, {"XX", "XX"}},                    // 5  O
    {3, {"...", "XX.", ".XX"}},           // 6  Z
    {3, {"XXX", ".X.", ".X."}},           // 7  five-block T
    {2, {"XX", ".."}},                    // 8  two-block bar
    {3, {"...", "XXX", "..."}},           // 9  three-block bar
    {2, {"XX", ".X"}},                    // 10 corner
    {1, {"X"}},                           // 11 single block
    {3, {"...", "X..", "..X"}},           // 12 two apart
    {3, {"..X", "X..", "..."}},           // 13 two apart
    {4, {"....", "XXXX", "...X", "...."}},  // 14 long L
};

}  // namespace

int PieceSide() {
  int side = field.piece_size;
  if (side < 0) return 0;
  return side > 4 ? 4 : side;
}

void SetPieceShape(int16_t kind) {
  if (kind < PIECE_ERASER || kind > 14) return;  // no such shape: the piece stays
  for (auto& column : field.piece)
    for (auto& flag : column) flag = 0;
  if (kind == PIECE_ERASER) {
    for (auto& column : field.piece)
      for (auto& flag : column) flag = 1;
    field.piece_size = 4;
    return;
  }
  const Shape& shape = kShapes[kind];
  for (int j = 0; j < shape.size; ++j)
    for (int i = 0; i < shape.size; ++i) field.piece[i][j] = shape.rows[j][i] == 'X' ? 1 : 0;
  field.piece_size = shape.size;
}

void DrawPiece(int16_t col, int16_t row, int16_t value) {
  const int side = PieceSide();
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      if (field.piece[i][j])
        SetCell(static_cast<int16_t>(col + i), static_cast<int16_t>(row + j), value);
}

void ErasePiece(int16_t col, int16_t row) { DrawPiece(col, row, CELL_EMPTY); }

}  // namespace bz
