// Full rows, the counters they raise, the status panel and the effect tones.
#include "game/lines.h"

#include "game/board.h"
#include "gfx/pictures.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "text/font.h"
#include "text/print.h"

namespace bz {

namespace {

constexpr int kFlashPasses = 16;
constexpr int kLinesPerLevel = 5;
constexpr int16_t kLastLevel = 10;
constexpr int16_t kLastSpriteSet = 8;

bool RowFull(int row) {
  for (int col = 1; col <= 15; ++col)
    if (!Occupied(col, row)) return false;
  return true;
}

}  // namespace

void PlayTone(uint16_t hz) {
  if (field.sound_on) ToneOn(hz);
}

int16_t CheckLines() {
  int16_t cleared = 0;
  // Rows above a removed row move down, and the scan goes on below it, so
  // every full row is removed exactly once.
  for (int16_t row = 0; row < kWellRows; ++row) {
    if (RowFull(row)) {
      ClearRow(row);
      cleared = 1;
    }
  }
  return cleared;
}

void ClearRow(int16_t row) {
  if (row < 0 || row >= kWellRows) return;

  for (int col = 1; col <= 15; ++col)
    if (field.board[col][row] == CELL_TARGET) field.target_phase = 0;  // the zone is complete

  // The row flickers through random blocks to a rising and a falling tone.
  for (int16_t p = 0; p < kFlashPasses; ++p) {
    for (int16_t s = 1; s <= 15; ++s) {
      int16_t rising = static_cast<int16_t>(p * s * 20);
      PlayTone(static_cast<uint16_t>(rising));
      SetCell(s, row, static_cast<int16_t>(15 * Random() / 32768));
      PlayTone(static_cast<uint16_t>(static_cast<int16_t>(4000 - rising)));
    }
    FlushKeys();
    DelayMs(1);
  }
  ToneOff();

  bool target_moved = false;
  if (field.target_row < row && field.target_phase != 0) {
    ++field.target_row;
    target_moved = true;
  }

  // Every row above moves down one, picture and value; row 0 keeps its cells.
  for (int16_t r = row; r >= 1; --r)
    for (int16_t c = 1; c <= 15; ++c) SetCell(c, r, field.board[c][r - 1]);

  ++field.lines;
  field.score += 100;

  if (field.lines % kLinesPerLevel == 0) {
    field.sprite_set = field.sprite_set < kLastSpriteSet ? static_cast<int16_t>(field.sprite_set + 1) : 0;
    field.level = field.level < kLastLevel ? static_cast<int16_t>(field.level + 1) : 0;
  }

  // The shift stored the target one row lower but drew nothing for it.
  if (target_moved)
    PutPicture(BlockPicture(0), CellX(field.target_col), CellY(field.target_row), 9, 9);

  FlushKeys();
}

void ShowStatus() {
  txt.char_gap = 0;
  txt.line_gap = 1;
  PrintFnt(6, 66, "#8c#15pPOINTS:#56p%lu\n#15pLINES :#56p%u\r#15pBLOCKS:#56p%u",
           static_cast<unsigned long>(field.score), static_cast<unsigned>(field.lines),
           static_cast<unsigned>(field.blocks));
  PrintFnt(6, 98, "#80pZONE  :#221p%u \r#80pLEVEL :#221p%u ",
           static_cast<unsigned>(static_cast<uint16_t>(field.zone + 1)),
           static_cast<unsigned>(static_cast<uint16_t>(field.level)));
}

}  // namespace bz
