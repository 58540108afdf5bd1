// The board's cells on the screen, the layout of a zone, and the piece
// shapes drawn into the board.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/zones.h"
#include "game/board.h"
#include "game/flow.h"
#include "game/pieces.h"
#include "support/field_fixture.h"

namespace bz {
namespace {

class BoardTest : public FieldTest {
 protected:
  // Copies of the screen and the board, to see that nothing changed.
  struct Snapshot {
    std::vector<uint8_t> screen;
    std::vector<int16_t> board;
  };
  Snapshot Take() const {
    Snapshot s;
    s.screen.assign(h.screen, h.screen + Host::kScreenBytes);
    s.board.assign(&field.board[0][0], &field.board[0][0] + kBoardStorageColumns * kBoardStorageRows);
    return s;
  }
  void PaintScreen(uint8_t colour) { std::memset(h.screen, colour, Host::kScreenBytes); }
};

TEST_F(BoardTest, RowsOfTwentyAndMoreAreNeverDrawnNorStored) {
  PaintScreen(5);
  for (int16_t row : {int16_t{20}, int16_t{25}}) {
    for (int16_t value : {int16_t{3}, CELL_EMPTY, CELL_TARGET}) {
      Snapshot before = Take();
      SetCell(4, row, value);
      Snapshot after = Take();
      EXPECT_TRUE(before.screen == after.screen) << row << " " << value;
      EXPECT_TRUE(before.board == after.board) << row << " " << value;
    }
  }
  EXPECT_EQ(field.blink_count, 0);  // not even the target's blink ticks
}

TEST_F(BoardTest, ANegativeColumnIsDrawnButNotStored) {
  Snapshot before = Take();
  SetCell(-5, 1, 3);
  EXPECT_TRUE(before.board == Take().board);
  // Sprite 3 of set 0 over x 103..111, y 21..29, and nothing beside it.
  EXPECT_EQ(h.Pixel(103, 21), SpriteColour(0, 3));
  EXPECT_EQ(h.Pixel(111, 29), SpriteColour(0, 3));
  EXPECT_EQ(h.Pixel(102, 21), 0);
  EXPECT_EQ(h.Pixel(112, 29), 0);
  EXPECT_EQ(h.Pixel(103, 30), 0);
}

TEST_F(BoardTest, ABlockIsDrawnWithTheCurrentSpriteSet) {
  field.sprite_set = 8;
  SetCell(3, 5, 4);
  EXPECT_EQ(field.board[3][5], 4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(h.Pixel(148 + 27 + x, 12 + 45 + y), SpriteColour(8, 4));
  EXPECT_EQ(h.Pixel(148 + 36, 57), 0);
}

TEST_F(BoardTest, TheTargetValueIsStoredAndOnlyTicksTheBlink) {
  PaintScreen(5);
  Snapshot before = Take();
  SetCell(6, 12, CELL_TARGET);
  EXPECT_EQ(field.board[6][12], CELL_TARGET);
  EXPECT_TRUE(before.screen == Take().screen);
  EXPECT_EQ(field.blink_count, 1);
}

TEST_F(BoardTest, AnEmptyCellIsBlackAndOutlinedOnlyInTheEditor) {
  PaintScreen(5);
  SetCell(2, 3, CELL_EMPTY);
  const int x = 148 + 18, y = 12 + 27;
  for (int dy = 0; dy < 9; ++dy)
    for (int dx = 0; dx < 9; ++dx) ASSERT_EQ(h.Pixel(x + dx, y + dy), 0);
  EXPECT_EQ(field.board[2][3], CELL_EMPTY);

  field.editor_mode = 1;
  SetCell(2, 3, CELL_EMPTY);
  for (int d = 0; d < 9; ++d) {
    EXPECT_EQ(h.Pixel(x + d, y), 2);
    EXPECT_EQ(h.Pixel(x + d, y + 8), 2);
    EXPECT_EQ(h.Pixel(x, y + d), 2);
    EXPECT_EQ(h.Pixel(x + 8, y + d), 2);
  }
  EXPECT_EQ(h.Pixel(x + 4, y + 4), 0);
  EXPECT_EQ(h.Pixel(x + 9, y + 4), 5);  // the cell beside is untouched
}

// Values no sprite set has a picture for: never a picture looked up outside
// the set's 15; negative ones look empty, larger ones pick a sprite that
// wraps round the set. Columns past the storage are drawn only.
TEST_F(BoardTest, UnknownValuesAndFarColumnsStayInsideTheirBuffers) {
  struct Case {
    int16_t col, value;
    char shown;
  } cases[] = {{2, 15, '0'}, {3, 29, 'e'}, {4, 32767, '7'}, {5, -7, '.'}, {6, -32768, '.'}};
  PaintScreen(5);
  for (const auto& c : cases) {
    SetCell(c.col, 1, c.value);
    EXPECT_EQ(ScreenCell(c.col, 1), c.shown) << c.value;
    EXPECT_EQ(field.board[c.col][1], c.value);
  }
  Snapshot before = Take();
  SetCell(25, 1, 3);
  SetCell(-1, -1, 3);
  SetCell(32767, 1, 3);
  EXPECT_TRUE(before.board == Take().board);
}

class SetupZoneTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Zone 2: a staircase, blocks k at (row r, column k) for k <= r.
    for (auto& zone : zt.zones)
      for (auto& row : zone)
        for (auto& cell : row) cell = -1;
    for (int r = 0; r < 10; ++r)
      for (int k = 0; k <= r; ++k) zt.zones[2][r][k] = static_cast<int16_t>(k);
    zt.zone_count = 3;
    field.zone = 2;
  }
};

TEST_F(SetupZoneTest, LaysOutTheZoneWithWallsFloorTargetAndAFreshClock) {
  // The board holds an old game everywhere.
  for (auto& column : field.board)
    for (auto& cell : column) cell = 9;
  flow.zone_seconds = 77;
  h.now_us = 5'000'000;
  // Candidates are scanned from row 11; the first one is refused, the
  // second ((row 11, column 2)) taken.
  h.random_script = {4369, 4368};
  SetupZone();

  EXPECT_EQ(BoardAscii(),
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#0..............#\n"
            "#0T.............#\n"
            "#012............#\n"
            "#0123...........#\n"
            "#01234..........#\n"
            "#012345.........#\n"
            "#0123456........#\n"
            "#01234567.......#\n"
            "#012345678......#\n"
            "#0123456789.....#\n"
            "#################\n");
  EXPECT_EQ(field.board[16][20], 9);  // never set by the game
  EXPECT_EQ(h.random_calls, 2);
  EXPECT_EQ(field.target_phase, 1);
  EXPECT_EQ(field.target_col, 2);
  EXPECT_EQ(field.target_row, 11);
  // The screen agrees, the target showing sprite 13.
  EXPECT_EQ(ScreenAscii(0, 19),
            "...............\n...............\n...............\n...............\n"
            "...............\n...............\n...............\n...............\n"
            "...............\n...............\n"
            "0..............\n"
            "0d.............\n"
            "012............\n"
            "0123...........\n"
            "01234..........\n"
            "012345.........\n"
            "0123456........\n"
            "01234567.......\n"
            "012345678......\n"
            "0123456789.....\n");
  EXPECT_EQ(flow.zone_seconds, 0);
  EXPECT_EQ(flow.last_second, h.NowSeconds());
}

TEST_F(SetupZoneTest, HandMadeValuesAreLaidOutAsEmptyCellsOrBlocks) {
  zt.zones[2][9][10] = -7;
  zt.zones[2][9][11] = 15;
  zt.zones[2][9][12] = 100;
  zt.zones[2][9][13] = 32767;
  h.random_script = {0};
  SetupZone();
  EXPECT_EQ(BoardAscii(19, 19), "#0123456789.0a7.#\n");
  EXPECT_EQ(ScreenAscii(19, 19), "0123456789.0a7.\n");
}

TEST_F(SetupZoneTest, AZoneOutsideTheTableIsLaidOutEmpty) {
  for (int16_t zone : {int16_t{-1}, int16_t{100}, int16_t{32767}}) {
    SCOPED_TRACE(zone);
    field.zone = zone;
    h.random_script = {0};
    SetupZone();
    // Only the target, on the floor (where an empty zone gets it).
    EXPECT_EQ(BoardAscii(10, 19),
              "#...............#\n#...............#\n#...............#\n#...............#\n"
              "#...............#\n#...............#\n#...............#\n#...............#\n"
              "#...............#\n#T..............#\n");
  }
}

// ---- Piece shapes ----------------------------------------------------------------------

// The piece's square as text: rows top to bottom, 'X' a block.
std::string PieceAscii() {
  std::string out;
  for (int j = 0; j < field.piece_size; ++j) {
    for (int i = 0; i < field.piece_size; ++i) out += field.piece[i][j] ? 'X' : '.';
    out += '/';
  }
  return out;
}

TEST_F(BoardTest, EveryKindHasItsShape) {
  // The cells of each kind as (column, row) pairs.
  struct Case {
    int16_t kind, size;
    std::vector<std::pair<int, int>> cells;
  } cases[] = {
      {0, 3, {{1, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {1, 3, {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {2, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {3, 3, {{1, 1}, {2, 1}, {0, 2}, {1, 2}}},
      {4, 3, {{2, 1}, {0, 2}, {1, 2}, {2, 2}}},
      {5, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {6, 3, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {7, 3, {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}}},
      {8, 2, {{0, 0}, {1, 0}}},
      {9, 3, {{0, 1}, {1, 1}, {2, 1}}},
      {10, 2, {{0, 0}, {1, 0}, {1, 1}}},
      {11, 1, {{0, 0}}},
      {12, 3, {{0, 1}, {2, 2}}},
      {13, 3, {{2, 0}, {0, 1}}},
      {14, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}}},
  };
  // Start from the full square each time, so a flag left over shows.
  for (const auto& c : cases) {
    SetPieceShape(PIECE_ERASER);
    SetPieceShape(c.kind);
    EXPECT_EQ(field.piece_size, c.size) << c.kind;
    int16_t expected[4][4] = {};
    for (auto [i, j] : c.cells) expected[i][j] = 1;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(field.piece[i][j], expected[i][j]) << "kind " << c.kind << " at " << i << "," << j;
  }
}

TEST_F(BoardTest, ASmallShapeAfterALargeOneLeavesNoFlagBehind) {
  SetPieceShape(2);
  SetPieceShape(11);
  EXPECT_EQ(PieceAscii(), "X/");
  int flags = 0;
  for (auto& column : field.piece)
    for (int16_t f : column) flags += f;
  EXPECT_EQ(flags, 1);
}

TEST_F(BoardTest, AnUnknownKindLeavesThePieceAsItWas) {
  SetPieceShape(7);
  SetPieceShape(15);
  SetPieceShape(-2);
  EXPECT_EQ(PieceAscii(), "XXX/.X./.X./");
}

TEST_F(BoardTest, TheEraserBlanksThePreviewWithoutStoring) {
  PaintScreen(5);
  Snapshot before = Take();
  SetPieceShape(PIECE_ERASER);
  EXPECT_EQ(PieceAscii(), "XXXX/XXXX/XXXX/XXXX/");
  ErasePiece(-5, 1);
  EXPECT_TRUE(before.board == Take().board);
  // Columns -5..-2, rows 1..4: x 103..138, y 21..56.
  for (int y = 21; y <= 56; ++y)
    for (int x = 103; x <= 138; ++x) ASSERT_EQ(h.Pixel(x, y), 0) << x << "," << y;
  EXPECT_EQ(h.Pixel(102, 30), 5);
  EXPECT_EQ(h.Pixel(139, 30), 5);
  EXPECT_EQ(h.Pixel(120, 20), 5);
  EXPECT_EQ(h.Pixel(120, 57), 5);
}

TEST_F(BoardTest, DrawingAPieceTouchesOnlyItsBlocks) {
  // Blocks all round, inside the piece's square too.
  BoardFromAscii(R"(
    #777777777777777#
    #777777777777777#
    #777777777777777#
    #777777777777777#)");
  SetPieceShape(12);
  DrawPiece(5, 0, 12);
  EXPECT_EQ(BoardAscii(0, 3),
            "#777777777777777#\n"
            "#7777c7777777777#\n"
            "#777777c77777777#\n"
            "#777777777777777#\n");
  ErasePiece(5, 0);
  EXPECT_EQ(BoardAscii(0, 3),
            "#777777777777777#\n"
            "#7777.7777777777#\n"
            "#777777.77777777#\n"
            "#777777777777777#\n");
}

TEST_F(BoardTest, ALandedBlockChangesItsPictureOnlyWhenRedrawn) {
  EmptyWell();
  field.sprite_set = 3;
  SetPieceShape(5);
  DrawPiece(4, 18, 5);
  EXPECT_EQ(SetAt(4, 18), 3);
  EXPECT_EQ(ScreenCell(4, 18), '5');
  field.sprite_set = 4;
  SetCell(4, 18, field.board[4][18]);
  EXPECT_EQ(SetAt(4, 18), 4);
  EXPECT_EQ(ScreenCell(4, 18), '5');
  EXPECT_EQ(SetAt(5, 18), 3);  // not redrawn
}

}  // namespace
}  // namespace bz
