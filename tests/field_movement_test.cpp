// The move tests of the falling piece and its quarter turn, played on the
// board as the game does: the piece is drawn into the board while it falls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/board.h"
#include "game/flow.h"
#include "game/movement.h"
#include "game/pieces.h"
#include "support/field_fixture.h"

namespace bz {
namespace {

class MovementTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    EmptyWell();
  }

  // Loads a kind, turns it `turns` times in an empty corner of the well (a
  // turn needs room) and draws it at (col, row).
  void Place(int16_t kind, int turns, int16_t col, int16_t row) {
    flow.piece_kind = kind;
    SetPieceShape(kind);
    for (int t = 0; t < turns; ++t) {
      std::string saved = BoardAscii();
      RotatePiece(6, 0);
      ErasePiece(6, 0);
      ASSERT_EQ(BoardAscii(), saved);
    }
    DrawPiece(col, row, kind);
  }

  // Lets the piece fall as the fall steps do until it lands; returns its row.
  int16_t Fall(int16_t col, int16_t row) {
    while (!BlockedBelow(col, row)) {
      ErasePiece(col, row);
      ++row;
      DrawPiece(col, row, flow.piece_kind);
    }
    return row;
  }

  static std::string PieceAscii() {
    std::string out;
    for (int j = 0; j < field.piece_size; ++j) {
      for (int i = 0; i < field.piece_size; ++i) out += field.piece[i][j] ? 'X' : '.';
      out += '/';
    }
    return out;
  }
};

TEST_F(MovementTest, AStandingIPieceLandsOnItsLowestBlock) {
  Place(2, 1, 5, 0);
  ASSERT_EQ(PieceAscii(), ".X../.X../.X../.X../");
  EXPECT_EQ(Fall(5, 0), 16);  // blocks in rows 16..19, on the floor
  EXPECT_EQ(BoardAscii(15, 20),
            "#...............#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#################\n");

  // On a block, and beside blocks that do not hold it up.
  EmptyWell();
  BoardFromAscii(R"(
    #.....3.........#
    #....3.3........#)", 14);
  Place(2, 1, 5, 0);
  EXPECT_EQ(Fall(5, 0), 10);
  EXPECT_EQ(BoardAscii(9, 15),
            "#...............#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#.....2.........#\n"
            "#.....3.........#\n"
            "#....3.3........#\n");
  EXPECT_EQ(ScreenAscii(10, 13), ".....2.........\n.....2.........\n.....2.........\n.....2.........\n");
}

TEST_F(MovementTest, TheLongLStandsOnItsBarOrItsFoot) {
  Place(14, 1, 5, 5);
  ASSERT_EQ(PieceAscii(), ".XX./.X../.X../.X../");  // bar in column 6, foot at (7, 5)
  struct Case {
    const char* what;
    int col, row;
    int16_t blocked;
  } cases[] = {
      {"under the bar", 6, 9, 1},
      {"under the foot", 7, 6, 1},
      {"beside the bar", 7, 9, 0},
      {"below the foot's neighbour", 8, 6, 0},
      {"two under the foot", 7, 7, 0},
  };
  for (const auto& c : cases) {
    field.board[c.col][c.row] = 4;
    EXPECT_EQ(BlockedBelow(5, 5), c.blocked) << c.what;
    field.board[c.col][c.row] = CELL_EMPTY;
  }
}

TEST_F(MovementTest, WallsAndBlocksStopSidewaysMoves) {
  struct Case {
    const char* what;
    int16_t kind;
    int turns;
    int16_t col, row;
    std::vector<std::pair<int, int>> blocks;
    int16_t left, right;
  } cases[] = {
      {"O touching column 1", 5, 0, 1, 5, {}, 1, 0},
      {"O one off the left wall", 5, 0, 2, 5, {}, 0, 0},
      {"O touching column 15", 5, 0, 14, 5, {}, 0, 1},
      {"standing I, square from column 0", 2, 1, 0, 5, {}, 1, 0},
      {"standing I, square to column 17", 2, 1, 14, 5, {}, 0, 1},
      {"T beside a block on its left", 0, 0, 6, 5, {{5, 6}}, 1, 0},
      {"T: a block left of its top", 0, 0, 6, 5, {{6, 5}}, 1, 0},
      {"T: a block right of its top", 0, 0, 6, 5, {{8, 5}}, 0, 1},
      {"the far block of kind 12 faces a block", 12, 0, 6, 5, {{7, 7}}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyWell();
    for (auto [col, row] : c.blocks) field.board[col][row] = 4;
    Place(c.kind, c.turns, c.col, c.row);
    EXPECT_EQ(BlockedLeft(c.col, c.row), c.left);
    EXPECT_EQ(BlockedRight(c.col, c.row), c.right);
  }
}

TEST_F(MovementTest, ATurnIsAQuarterTurnCounterClockwise) {
  Place(0, 0, 6, 5);
  ASSERT_EQ(PieceAscii(), ".X./XXX/.../");  // stem up
  EXPECT_EQ(RotatePiece(6, 5), 6);
  EXPECT_EQ(PieceAscii(), ".X./XX./.X./");  // stem to the left
  EXPECT_EQ(BoardAscii(5, 7),
            "#......0........#\n"
            "#.....00........#\n"
            "#......0........#\n");
  EXPECT_EQ(ScreenAscii(5, 7), "......0........\n.....00........\n......0........\n");
}

TEST_F(MovementTest, ATurnBringsTheSquareInsideTheWell) {
  struct Case {
    const char* what;
    int16_t kind;
    int turns;
    int16_t col, expected;
  } cases[] = {
      {"size 3 from column 14", 9, 1, 14, 13},
      {"size 4 from column 13", 2, 1, 13, 12},
      {"size 4 from column 12 stays", 2, 1, 12, 12},
      {"from column 0", 2, 1, 0, 1},
      {"from column -1", 2, 3, -1, 1},
      {"size 2 from column 15", 8, 1, 15, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyWell();
    const std::string empty = BoardAscii();
    Place(c.kind, c.turns, c.col, 5);
    EXPECT_EQ(RotatePiece(c.col, 5), c.expected);
    // The piece is drawn where it now is, and nowhere else.
    std::string drawn = BoardAscii();
    ErasePiece(c.expected, 5);
    EXPECT_EQ(BoardAscii(), empty) << drawn;
  }
}

TEST_F(MovementTest, ARefusedTurnLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    int16_t kind;
    int16_t col, row;
    std::vector<std::pair<int, int>> blocks;
    int floor_gap;  // a column whose floor cell is empty, or -1
  } cases[] = {
      {"horizontal I on the floor", 2, 5, 18, {}, -1},
      {"horizontal I: below the floor row counts as occupied", 2, 5, 18, {}, 6},
      {"T: a block on a cell of the turned shape", 0, 6, 5, {{7, 7}}, -1},
      {"corrected column blocked", 9, 14, 5, {{13, 6}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyWell();
    for (auto [col, row] : c.blocks) field.board[col][row] = 4;
    if (c.floor_gap >= 0) field.board[c.floor_gap][20] = CELL_EMPTY;
    Place(c.kind, c.kind == 9 ? 1 : 0, c.col, c.row);
    std::string piece = PieceAscii(), board = BoardAscii();
    std::vector<uint8_t> screen(h.screen, h.screen + Host::kScreenBytes);
    EXPECT_EQ(RotatePiece(c.col, c.row), c.col);
    EXPECT_EQ(PieceAscii(), piece);
    EXPECT_EQ(BoardAscii(), board);
    EXPECT_TRUE(screen == std::vector<uint8_t>(h.screen, h.screen + Host::kScreenBytes));
  }
}

TEST_F(MovementTest, ATurnIsMadeAmongBlocksInsideTheSquare) {
  // Blocks in the T's square, on no cell of the turned T.
  BoardFromAscii(R"(
    #.....4.4.......#
    #...............#
    #.......4.......#)", 5);
  Place(0, 0, 6, 5);
  EXPECT_EQ(RotatePiece(6, 5), 6);
  EXPECT_EQ(BoardAscii(5, 7),
            "#.....404.......#\n"
            "#.....00........#\n"
            "#......04.......#\n");
}

}  // namespace
}  // namespace bz
