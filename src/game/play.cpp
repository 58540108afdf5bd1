#include "game/play.h"

#include "game/field.h"
#include "game/lines.h"
#include "game/movement.h"
#include "game/pieces.h"
#include "game/target.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "text/print.h"

namespace bz {

FlowState flow;

namespace {

// The preview box left of the well: columns -5..-2, rows 1..4.
constexpr int16_t kPreviewCol = -5;
constexpr int16_t kPreviewRow = 1;

// A kind from 0 to piece_kinds - 1, each equally often. There are only 15
// shapes, so a count outside 1..15 is held to that range.
int16_t RandomKind() {
  int32_t kinds = field.piece_kinds;
  if (kinds < 1) kinds = 1;
  if (kinds > 15) kinds = 15;
  return static_cast<int16_t>(kinds * static_cast<int32_t>(Random()) / 32768);
}

// The column that centres the piece's square on column 8.
int16_t EntryColumn() { return static_cast<int16_t>(8 - field.piece_size / 2); }

void Pause() {
  FrameBox(15, 127, 71, 24, 15, 128, 1, 5);
  PrintFnt(22, 134, "#15c#80pPAUSED");
  DelayMs(500);
  FlushKeys();
  WaitKeyOrClick();
  GradientBar(15, 124, 71);
  flow.last_second = NowSeconds();  // the pause does not count on the zone clock
}

void SwitchSound() {
  field.sound_on = field.sound_on == 0 ? 1 : 0;
  FrameBox(15, 127, 101, 24, 15, 104, 1, 5);
  PrintFnt(22, 134, "#15c#80pSOUND ");
  DrawText(82, 134, field.sound_on ? "ON" : "OFF");
  DelayMs(500);
  GradientBar(15, 124, 101);
}

// Serves one key of a poll. Returns true when the key ends the fall step.
bool ServeKey(KeyCode key, bool& rebase) {
  int16_t& col = flow.col;
  int16_t& row = flow.row;
  switch (key) {
    case KEY_LEFT:
      if (!BlockedLeft(col, row)) {
        ErasePiece(col, row);
        --col;
        DrawPiece(col, row, flow.piece_kind);
      }
      return false;
    case KEY_RIGHT:
      if (!BlockedRight(col, row)) {
        ErasePiece(col, row);
        ++col;
        DrawPiece(col, row, flow.piece_kind);
      }
      return false;
    case KEY_ENTER:
    case KEY_SPACE:
    case KEY_UP:
      col = RotatePiece(col, row);
      return false;
    case KEY_DOWN:
      flow.fall_polls = 0;
      return true;
    case KEY_P:
    case KEY_SMALL_P:
      Pause();
      rebase = true;
      return false;
    case KEY_S:
    case KEY_SMALL_S:
    case KEY_ALT_S:
      SwitchSound();
      rebase = true;
      return false;
    case KEY_ESC:
      flow.game_over = 1;
      flow.fall_polls = 0;
      return true;
    default:
      return false;
  }
}

// One fall step's polls. Poll k ends kPollMs * (k + 1) ms after the step
// began, so the time spent drawing does not slow the fall; after a pause or
// the sound box the schedule starts again from the moment it ends.
void PollFallStep(uint32_t step_start) {
  uint32_t base = step_start;
  uint32_t polls_done = 0;
  while (flow.fall_polls > 0) {
    --flow.fall_polls;
    int32_t now = NowSeconds();
    if (SecondsBetween(now, flow.last_second) != 0) {
      ShowTime();
      flow.last_second = now;
    }
    BlinkTarget();
    bool rebase = false;
    bool ends_step = ServeKey(PollInput(1), rebase);
    if (rebase) base = host().TicksMs() - kPollMs * polls_done;
    ++polls_done;
    if (ends_step) break;
    host().WaitUntilMs(base + kPollMs * polls_done);
  }
}

void Land() {
  ToneOn(70);  // the landing tone sounds whatever the sound switch says
  DelayMs(30);
  ToneOff();
  if (flow.row == 0) {
    flow.game_over = 1;  // landed in the row it entered in
    return;
  }
  CheckLines();
  if (field.target_phase == 0) CompleteZone();
  NextPiece(flow.col, flow.row);
}

}  // namespace

int16_t PollsForLevel(int16_t level) {
  if (level >= 10) return 30;
  if (level < 0) level = 0;  // levels run 0..10; nothing below 0 is dealt
  return static_cast<int16_t>((10.5 - level) * 23.0);
}

void PlayLoop() {
  flow.row = 1;  // the first piece enters one row lower than the others
  SeedRandom(static_cast<uint32_t>(NowSeconds()));
  flow.piece_kind = RandomKind();
  flow.next_kind = RandomKind();
  SetPieceShape(flow.next_kind);
  DrawPiece(kPreviewCol, kPreviewRow, flow.next_kind);
  SetPieceShape(flow.piece_kind);
  ShowStatus();
  flow.col = EntryColumn();

  while (!flow.game_over) {
    uint32_t step_start = host().TicksMs();
    DrawPiece(flow.col, flow.row, flow.piece_kind);
    flow.fall_polls = PollsForLevel(field.level);
    PollFallStep(step_start);
    if (!BlockedBelow(flow.col, flow.row)) {
      ErasePiece(flow.col, flow.row);
      ++flow.row;
    } else {
      Land();
    }
  }
}

void NextPiece(int16_t& col, int16_t& row) {
  flow.piece_kind = flow.next_kind;
  field.blocks = static_cast<uint16_t>(field.blocks + 1);
  field.score += 10;
  flow.next_kind = RandomKind();
  row = 0;
  SetPieceShape(PIECE_ERASER);
  ErasePiece(kPreviewCol, kPreviewRow);
  SetPieceShape(flow.next_kind);
  DrawPiece(kPreviewCol, kPreviewRow, flow.next_kind);
  SetPieceShape(flow.piece_kind);
  col = EntryColumn();
  ShowStatus();
  DelayMs(80);
  FlushKeys();  // keys meant for the last piece do not act on this one
}

void ShowTime() {
  PrintFnt(180, 1, "#225c#56pTIME:#15p%4u", static_cast<unsigned>(flow.zone_seconds));
  flow.zone_seconds = static_cast<uint16_t>(flow.zone_seconds + 1);
  flow.last_second = NowSeconds();
}

}  // namespace bz
