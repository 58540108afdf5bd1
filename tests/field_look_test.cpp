// The play field with the game's own data files: every delivered zone lays
// out with a target from the scan, and the screens of a game in progress
// and of a completed zone are written to <build>/screens for a person to
// look at.
#include <gtest/gtest.h>

#include "data/zones.h"
#include "game/board.h"
#include "game/flow.h"
#include "game/lines.h"
#include "game/movement.h"
#include "game/pieces.h"
#include "game/target.h"
#include "gfx/backdrop.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "support/board_ascii.h"
#include "support/fixture.h"
#include "text/font.h"

namespace bz {
namespace {

class FieldLookTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    UseGameData();
    InitGraphics();
    h.SetGraphicsMode();
    LoadPalette();
    LoadZones();
    LoadFont("BLOKZAP.FNT", txt.font);
    SetFont(txt.font);
    txt.base_colour = 56;
    LoadBlockSprites(15);
    gfx.applepic = LoadSingleSpr("APPLE.SPR");
    // As the title menu leaves a game of the professional set.
    field.board_columns = 17;
    field.board_left = 148;
    field.sprite_set = 8;
    field.piece_kinds = 15;
    field.blocks = 1;
  }
};

TEST_F(FieldLookTest, EveryDeliveredZoneGetsItsTargetFromTheScan) {
  ASSERT_GT(zt.zone_count, 0);
  for (int16_t z = 0; z < zt.zone_count; ++z) {
    SCOPED_TRACE(z);
    field.zone = z;
    SetupZone();
    EXPECT_EQ(field.target_phase, 1);
    EXPECT_GE(field.target_row, 11);
    EXPECT_LE(field.target_row, 17);
    EXPECT_GE(field.target_col, 1);
    EXPECT_LE(field.target_col, 14);
    EXPECT_EQ(field.board[field.target_col][field.target_row], CELL_TARGET) << BoardAscii();
  }
}

TEST_F(FieldLookTest, AGameInProgressAndACompletedZone) {
  DrawBackdrop();
  field.zone = 2;
  SetupZone();
  ShowStatus();
  // A piece on its way down, the preview beside the well, a few blinks.
  flow.piece_kind = 14;
  SetPieceShape(6);
  DrawPiece(-5, 1, 6);
  SetPieceShape(14);
  int16_t col = RotatePiece(6, 3);
  DrawPiece(col, 3, 14);
  for (int k = 0; k < 30; ++k) BlinkTarget();
  Dump("field_game");

  // The target's row cleared: the zone is complete.
  for (int c = 1; c <= 15; ++c)
    if (field.board[c][field.target_row] < 0) SetCell(static_cast<int16_t>(c), field.target_row, 4);
  CheckLines();
  EXPECT_EQ(field.target_phase, 0);
  flow.zone_seconds = 38;
  EXPECT_THROW(CompleteZone(), ScriptExhausted);
  Dump("field_zone_complete");
}

}  // namespace
}  // namespace bz
