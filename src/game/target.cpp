// The zone's target block: where it is hidden, how it glitters, and what
// happens when its row is cleared.
#include "game/target.h"

#include "data/zones.h"
#include "game/board.h"
#include "game/field.h"
#include "game/flow.h"
#include "game/lines.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "text/print.h"

namespace bz {

namespace {

constexpr int16_t kTargetSprite = 13;
constexpr int kFirstCandidateRow = 11;
constexpr int kLastCandidateRow = 17;
constexpr int kLastCandidateColumn = 14;
constexpr int kZoneTopRow = 10;
// With a sound random source the scan ends after a few passes; the limit
// only keeps a broken one from holding the game for ever.
constexpr int kMaxScans = 1000;

void PutTarget(int16_t col, int16_t row) {
  field.target_phase = 1;
  field.target_col = col;
  field.target_row = row;
  field.board[col][row] = CELL_TARGET;
  PutPicture(BlockPicture(kTargetSprite), CellX(col), CellY(row), 9, 9);
}

bool HasCandidate() {
  for (int row = kFirstCandidateRow; row <= kLastCandidateRow; ++row)
    for (int col = 1; col <= kLastCandidateColumn; ++col)
      if (Occupied(col, row)) return true;
  return false;
}

// A zone with no block where a target may hide (an empty zone above the
// table's count, say) gets its target on a free cell instead: in the lowest
// row of the zone that has one in columns 1..14, chosen at random among
// them, so it rests on the floor or on the stack and the zone can be done.
void PutTargetOnFreeCell() {
  for (int16_t row = kWellRows - 1; row >= kZoneTopRow; --row) {
    int16_t free_cols[kLastCandidateColumn];
    int n = 0;
    for (int16_t col = 1; col <= kLastCandidateColumn; ++col)
      if (!Occupied(col, row)) free_cols[n++] = col;
    if (n == 0) continue;
    PutTarget(free_cols[n * Random() / 32768], row);
    return;
  }
}

}  // namespace

void PlaceTarget() {
  field.target_phase = 0;
  if (!HasCandidate()) {
    PutTargetOnFreeCell();
    return;
  }
  // Every block of the band gets its chance in turn, about 2 in 15, until
  // one is chosen; blocks early in the scan are the likelier.
  for (int scan = 0; scan < kMaxScans; ++scan) {
    for (int16_t row = kFirstCandidateRow; row <= kLastCandidateRow; ++row)
      for (int16_t col = 1; col <= kLastCandidateColumn; ++col) {
        if (!Occupied(col, row)) continue;
        int r = Random();
        if (15 * r / 32767 < 2) {
          PutTarget(col, row);
          return;
        }
      }
  }
  for (int16_t row = kFirstCandidateRow; row <= kLastCandidateRow; ++row)
    for (int16_t col = 1; col <= kLastCandidateColumn; ++col)
      if (Occupied(col, row)) {
        PutTarget(col, row);
        return;
      }
}

void BlinkTarget() {
  if (++field.blink_count < 10) return;
  field.blink_count = 0;

  // Every coloured pixel of the target's cell walks one step up the
  // palette; past 255 it comes back at 16, and black stays black.
  const int16_t x0 = CellX(field.target_col);
  const int16_t y0 = CellY(field.target_row);
  const uint8_t* screen = Vga();
  for (int16_t y = y0; y <= y0 + 8; ++y)
    for (int16_t x = x0; x <= x0 + 8; ++x) {
      if (x < 0 || x >= Host::kScreenWidth || y < 0 || y >= Host::kScreenHeight) continue;
      uint8_t p = screen[y * Host::kScreenWidth + x];
      if (p != 0) PutPixel(x, y, p == 255 ? 16 : p + 1);
    }

  field.target_phase = field.target_phase >= 4 ? 1 : static_cast<int16_t>(field.target_phase + 1);
}

void CompleteZone() {
  // The free space above the stack: rows 0..top - 1 (a block in row 0 alone
  // is not noticed; the floor ends the search).
  int16_t top = 1;
  while (top < kWellRows) {
    bool block = false;
    for (int col = 1; col <= 15; ++col)
      if (Occupied(col, top)) block = true;
    if (block) break;
    ++top;
  }

  // The TIME display last showed zone_seconds - 1. A zone done before it
  // showed anything took less than a second: it counts as 0 seconds and
  // pays the full bonus.
  uint16_t secs = 0;
  if (flow.zone_seconds > 0) {
    --flow.zone_seconds;
    secs = flow.zone_seconds;
  }
  const uint16_t per_row = secs < 100 ? static_cast<uint16_t>(100 - secs) : 0;

  for (int16_t d = 0; d < top; ++d) {
    for (int16_t s = 1; s <= 15; ++s) {
      PlayTone(static_cast<uint16_t>(s * 50));
      SetCell(s, d, 1);
    }
    PlayTone(static_cast<uint16_t>(static_cast<int16_t>(1000 - 320 * d)));
    field.score += per_row;
    FlushKeys();
    ShowStatus();
    DelayMs(3);
  }
  ToneOff();

  // After the last zone play goes on with the first; an empty table keeps
  // zone 0.
  const int16_t count = zt.zone_count > kMaxZones ? static_cast<int16_t>(kMaxZones) : zt.zone_count;
  field.zone = field.zone < count - 1 ? static_cast<int16_t>(field.zone + 1) : 0;

  FrameBox(157, 16, 132, 22, 15, 80, 1, 5);
  FrameBox(157, 39, 132, 23, 15, 80, 1, 5);
  PrintFnt(169, 22, "#15c#26pSECONDS#56p%4u", static_cast<unsigned>(secs));
  PrintFnt(169, 45, "#15c#26pBONUS: #56p%4u", static_cast<unsigned>(static_cast<uint16_t>(top * per_row)));

  FlushKeys();
  WaitKeyOrClick();
  ShowStatus();
  SetupZone();
}

}  // namespace bz
