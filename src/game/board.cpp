// The board: every visible cell is drawn and stored by SetCell, and
// SetupZone lays a zone out in the lower half of the well.
#include "game/board.h"

#include "data/zones.h"
#include "game/flow.h"
#include "game/target.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "platform/dos.h"

namespace bz {

FieldState field;

namespace {

constexpr int kCellSize = 9;
constexpr int kBoardTop = 12;    // screen y of row 0
constexpr int kZoneFirstRow = 10;
constexpr int kSpritesPerSet = 15;
constexpr int kSpriteSets = 9;

// The board's width in columns, kept inside the storage whatever was set.
int BoardColumns() {
  int columns = field.board_columns;
  if (columns < 2) return 2;
  if (columns > kBoardStorageColumns) return kBoardStorageColumns;
  return columns;
}

// A zone cell as the board gets it. The table normally holds -1 or 0..14;
// a hand-made file may hold anything: other negative values are laid out as
// empty cells and values above 14 as blocks (their sprite wraps round the
// 15 of a set), so the board only ever holds values the game knows.
int16_t ZoneCell(int z, int r, int c) {
  if (z < 0 || z >= kMaxZones) return CELL_EMPTY;
  int16_t v = zt.zones[z][r][c];
  if (v < 0) return CELL_EMPTY;
  if (v >= kSpritesPerSet) return static_cast<int16_t>(v % kSpritesPerSet);
  return v;
}

}  // namespace

bool Occupied(int col, int row) {
  if (col < 0 || col >= kBoardStorageColumns || row < 0 || row >= kBoardStorageRows) return true;
  return field.board[col][row] >= 0;
}

const Picture& BlockPicture(int value) {
  int set = field.sprite_set;
  if (set < 0 || set >= kSpriteSets) set = 0;
  int sprite = value % kSpritesPerSet;
  if (sprite < 0) sprite += kSpritesPerSet;
  return gfx.blockpic[set][sprite];
}

int16_t CellX(int16_t col) { return static_cast<int16_t>(field.board_left + kCellSize * col); }
int16_t CellY(int16_t row) { return static_cast<int16_t>(kBoardTop + kCellSize * row); }

void SetCell(int16_t col, int16_t row, int16_t value) {
  if (row >= kWellRows) return;  // the floor and below are never drawn nor changed
  int16_t x = CellX(col);
  int16_t y = CellY(row);
  if (value == CELL_TARGET) {
    BlinkTarget();  // the target has no picture of its own: it only glitters on
  } else if (value >= 0) {
    PutPicture(BlockPicture(value), x, y, kCellSize, kCellSize);
  } else {
    FillRect(x, y, static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 8), 0);
    if (field.editor_mode) DrawRect(x, y, static_cast<int16_t>(x + 8), static_cast<int16_t>(y + 8), 2);
  }
  // Negative columns are the next-piece preview left of the well: drawn only.
  if (col >= 0 && col < kBoardStorageColumns && row >= 0) field.board[col][row] = value;
}

void SetupZone() {
  const int columns = BoardColumns();
  for (int16_t row = 0; row < kZoneFirstRow; ++row)
    for (int16_t col = 1; col <= columns - 2; ++col) SetCell(col, row, CELL_EMPTY);
  for (int16_t row = kZoneFirstRow; row < kWellRows; ++row)
    for (int16_t col = 1; col <= kZoneColumns; ++col)
      SetCell(col, row, ZoneCell(field.zone, row - kZoneFirstRow, col - 1));

  PlaceTarget();

  for (int col = 0; col <= columns - 2; ++col) field.board[col][kWellRows] = 1;
  for (int row = 0; row < kWellRows; ++row) {
    field.board[0][row] = 1;
    field.board[columns - 1][row] = 1;
  }

  flow.zone_seconds = 0;
  flow.last_second = NowSeconds();
}

}  // namespace bz
