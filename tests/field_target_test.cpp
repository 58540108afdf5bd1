// The target: where it is hidden, how it glitters, and the completion of a
// zone when its row is cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/zones.h"
#include "game/board.h"
#include "game/flow.h"
#include "game/target.h"
#include "input/keys.h"
#include "support/field_fixture.h"

namespace bz {
namespace {

class TargetTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    EmptyWell();
    field.sprite_set = 5;
  }
};

// Candidates at (3, 11) and (14, 17); blocks in rows 10, 18, 19 and in
// column 15 can never be the target and draw no random number.
const char* kTwoCandidates = R"(
    #eeeeeeeeeeeeeee#
    #..7...........e#
    #..............e#
    #..............e#
    #..............e#
    #..............e#
    #..............e#
    #.............7e#
    #eeeeeeeeeeeeeee#
    #eeeeeeeeeeeeeee#)";

TEST_F(TargetTest, EachBlockOfTheBandHasItsChanceInTurn) {
  struct Case {
    std::vector<uint16_t> random;
    int16_t col, row;
  } cases[] = {
      {{0}, 3, 11},
      {{4368}, 3, 11},                     // 15 * 4368 / 32767 = 1
      {{4369, 4368}, 14, 17},              // 15 * 4369 / 32767 = 2: not chosen
      {{4369, 4369, 0}, 3, 11},            // the scan starts again
      {{4369, 32767, 4369, 4368}, 14, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.random));
    EmptyWell();
    BoardFromAscii(kTwoCandidates, 10);
    h.random_calls = 0;
    h.random_script.assign(c.random.begin(), c.random.end());
    field.target_phase = 3;
    PlaceTarget();
    EXPECT_EQ(h.random_calls, static_cast<int>(c.random.size()));
    EXPECT_EQ(field.target_phase, 1);
    EXPECT_EQ(field.target_col, c.col);
    EXPECT_EQ(field.target_row, c.row);
    EXPECT_EQ(field.board[c.col][c.row], CELL_TARGET);
    // Drawn with sprite 13 of the current set.
    EXPECT_EQ(ScreenCell(c.col, c.row), 'd');
    EXPECT_EQ(SetAt(c.col, c.row), 5);
  }
}

// A zone with no block in rows 11..17, columns 1..14 gets its target on a
// free cell of the lowest row of the zone that has one there.
TEST_F(TargetTest, WithoutACandidateTheTargetGoesOnAFreeCell) {
  struct Case {
    const char* what;
    const char* zone;
    uint16_t random;
    int16_t col, row;
  } cases[] = {
      {"empty zone, first free column", "", 0, 1, 19},
      {"empty zone, last free column", "", 32767, 14, 19},
      {"only rows 10, 18, 19 and column 15", R"(
          #eeeeeeeeeeeeeee#
          #..............e#
          #..............e#
          #..............e#
          #..............e#
          #..............e#
          #..............e#
          #..............e#
          #eeeeeee.......e#
          #eeeeeeeeeeeeeee#)",
       32767, 14, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyWell();
    BoardFromAscii(c.zone, 10);
    h.random_calls = 0;
    h.random_script = {c.random};
    PlaceTarget();
    EXPECT_EQ(h.random_calls, 1);
    EXPECT_EQ(field.target_phase, 1);
    EXPECT_EQ(field.target_col, c.col);
    EXPECT_EQ(field.target_row, c.row);
    EXPECT_EQ(field.board[c.col][c.row], CELL_TARGET);
    EXPECT_EQ(ScreenCell(c.col, c.row), 'd');
  }
}

TEST_F(TargetTest, ARandomSourceThatNeverChoosesCannotHoldTheGame) {
  BoardFromAscii(kTwoCandidates, 10);
  h.random_script.assign(100000, 32767);
  PlaceTarget();
  EXPECT_EQ(field.target_phase, 1);
  EXPECT_EQ(field.target_col, 3);
  EXPECT_EQ(field.target_row, 11);
  EXPECT_LT(h.random_calls, 100000);
}

TEST_F(TargetTest, EveryTenthBlinkWalksTheColoursUpThePalette) {
  field.target_col = 5;
  field.target_row = 12;
  field.target_phase = 1;
  const int x = 148 + 45, y = 12 + 108;
  // A few chosen pixels, and the cell's neighbours which must not change.
  h.screen[y * 320 + x] = 200;
  h.screen[y * 320 + x + 1] = 255;
  h.screen[y * 320 + x + 2] = 0;
  h.screen[(y + 8) * 320 + x + 8] = 16;
  h.screen[y * 320 + x - 1] = 200;
  h.screen[(y + 9) * 320 + x] = 200;
  h.screen[y * 320 + x + 9] = 200;
  for (int k = 1; k <= 9; ++k) BlinkTarget();
  EXPECT_EQ(h.Pixel(x, y), 200);
  EXPECT_EQ(field.target_phase, 1);
  EXPECT_EQ(field.blink_count, 9);
  BlinkTarget();
  EXPECT_EQ(field.blink_count, 0);
  EXPECT_EQ(h.Pixel(x, y), 201);
  EXPECT_EQ(h.Pixel(x + 1, y), 16);
  EXPECT_EQ(h.Pixel(x + 2, y), 0);
  EXPECT_EQ(h.Pixel(x + 8, y + 8), 17);
  EXPECT_EQ(h.Pixel(x + 4, y + 4), 0);
  EXPECT_EQ(h.Pixel(x - 1, y), 200);
  EXPECT_EQ(h.Pixel(x, y + 9), 200);
  EXPECT_EQ(h.Pixel(x + 9, y), 200);
  // The phase goes 1, 2, 3, 4, 1 with each recolouring.
  std::vector<int16_t> phases = {field.target_phase};
  for (int k = 0; k < 40; ++k) {
    BlinkTarget();
    if (field.blink_count == 0) phases.push_back(field.target_phase);
  }
  EXPECT_EQ(phases, (std::vector<int16_t>{2, 3, 4, 1, 2}));
  EXPECT_EQ(h.Pixel(x, y), 205);
}

TEST_F(TargetTest, ABlinkNeverWritesOffTheScreen) {
  // Column 20 starts at x 328, past the right edge; row 20 ends at y 200.
  field.target_col = 20;
  field.target_row = 20;
  std::memset(h.screen, 7, sizeof h.screen);
  for (int k = 0; k < 10; ++k) BlinkTarget();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(h.Pixel(x, y), 7) << x << "," << y;
}

// ---- Completing a zone -------------------------------------------------------------------

class CompleteZoneTest : public TargetTest {
 protected:
  void SetUp() override {
    TargetTest::SetUp();
    UseFixtureFont();
    // Three zones; zone 2 has one block where a target can go.
    zt.zone_count = 3;
    for (auto& zone : zt.zones)
      for (auto& row : zone)
        for (auto& cell : row) cell = -1;
    for (int z = 0; z < 3; ++z) zt.zones[z][5][4] = static_cast<int16_t>(z);
    field.zone = 1;
    field.score = 1000;
  }

  // The stack after a target row was cleared: free rows 0..top - 1.
  static void Stack(int top) {
    EmptyWell();
    for (int row = top; row < 20; ++row) field.board[1 + row % 15][row] = 6;
  }

  // Runs CompleteZone up to its wait for a key or click, where the script
  // ends.
  void RunToTheWait() {
    EXPECT_THROW(CompleteZone(), ScriptExhausted);
  }

  std::string Seconds() const { return fixture::TextAt(h, 169, 22, 11); }
  std::string Bonus() const { return fixture::TextAt(h, 169, 45, 11); }
};

TEST_F(CompleteZoneTest, ThirtySevenSecondsAndEightFreeRowsPay504) {
  Stack(8);
  flow.zone_seconds = 38;  // the TIME display last showed 37
  RunToTheWait();
  EXPECT_EQ(field.score, 1504u);
  EXPECT_EQ(flow.zone_seconds, 37);
  // The free rows are filled with block 1, on the screen too.
  EXPECT_EQ(BoardAscii(0, 8),
            "#111111111111111#\n#111111111111111#\n#111111111111111#\n#111111111111111#\n"
            "#111111111111111#\n#111111111111111#\n#111111111111111#\n#111111111111111#\n"
            "#........6......#\n");
  EXPECT_EQ(ScreenCell(15, 0), '1');
  EXPECT_EQ(Seconds(), "SECONDS  37");
  EXPECT_EQ(Bonus(), "BONUS:  504");
  EXPECT_EQ(fixture::PenAt(h, 169, 22), 26);
  EXPECT_EQ(fixture::PenAt(h, 259, 22), 56);
  // The boxes: ringed 80..84 and filled with 15.
  EXPECT_EQ(h.Pixel(157, 16), 80);
  EXPECT_EQ(h.Pixel(157, 39), 80);
  EXPECT_EQ(h.Pixel(163, 30), 15);
  // The status panel already shows the score.
  EXPECT_EQ(fixture::TextAt(h, 6, 66, 11), "POINTS:1504");
}

TEST_F(CompleteZoneTest, TheFillPlaysItsTonesRowByRow) {
  Stack(8);
  flow.zone_seconds = 38;
  RunToTheWait();
  std::vector<uint16_t> expected;
  const uint16_t row_tones[8] = {1000, 680, 360, 40, 65256, 64936, 64616, 64296};
  for (int d = 0; d < 8; ++d) {
    for (int s = 1; s <= 15; ++s) expected.push_back(static_cast<uint16_t>(50 * s));
    expected.push_back(row_tones[d]);
  }
  expected.push_back(0);
  std::vector<uint16_t> heard;
  for (const auto& t : h.tones) heard.push_back(t.hz);
  EXPECT_EQ(heard, expected);
  // Three milliseconds after every row.
  EXPECT_EQ(h.tones[16].ms - h.tones[0].ms, 3u);
}

TEST_F(CompleteZoneTest, WithoutSoundOnlyTheToneOffReachesTheSpeaker) {
  field.sound_on = 0;
  Stack(8);
  flow.zone_seconds = 38;
  RunToTheWait();
  ASSERT_EQ(h.tones.size(), 1u);
  EXPECT_EQ(h.tones[0].hz, 0);
}

TEST_F(CompleteZoneTest, TheBonusFollowsTheTimeAndTheFreeRows) {
  struct Case {
    const char* what;
    uint16_t zone_seconds;
    int top;
    uint32_t bonus;
    const char* seconds_text;
    const char* bonus_text;
    uint16_t clock_after;
  } cases[] = {
      {"99 seconds", 100, 8, 8, "SECONDS  99", "BONUS:    8", 99},
      {"100 seconds: no bonus", 101, 8, 0, "SECONDS 100", "BONUS:    0", 100},
      {"the clock at its end", 65535, 8, 0, "SECONDS6553", "BONUS:    0", 65534},  // 65534
      {"TIME showed 0", 1, 8, 800, "SECONDS   0", "BONUS:  800", 0},
      // Done before the TIME display showed anything: 0 seconds, the full
      // bonus, never 65535.
      {"no second yet", 0, 8, 800, "SECONDS   0", "BONUS:  800", 0},
      {"a block in row 0 alone is not noticed", 38, 0, 20 * 63, "SECONDS  37", "BONUS: 1260", 37},
      {"an empty well fills all 20 rows", 38, 20, 20 * 63, "SECONDS  37", "BONUS: 1260", 37},
      {"a block in row 1", 38, 1, 63, "SECONDS  37", "BONUS:   63", 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stack(c.top);
    if (c.top == 0) {
      // Only row 0 holds blocks above the floor.
      EmptyWell();
      field.board[4][0] = 3;
    }
    field.score = 1000;
    flow.zone_seconds = c.zone_seconds;
    field.zone = 1;
    RunToTheWait();
    EXPECT_EQ(field.score, 1000 + c.bonus);
    EXPECT_EQ(Seconds(), c.seconds_text);
    EXPECT_EQ(Bonus(), c.bonus_text);
    EXPECT_EQ(flow.zone_seconds, c.clock_after);
  }
}

TEST_F(CompleteZoneTest, AfterAKeyTheNextZoneIsLaidOut) {
  Stack(8);
  flow.zone_seconds = 38;
  h.random_script = {0};
  h.After(1000).Key(KEY_SPACE);
  CompleteZone();
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_EQ(field.zone, 2);
  EXPECT_EQ(BoardAscii(10, 20),
            "#...............#\n#...............#\n#...............#\n#...............#\n"
            "#...............#\n#....T..........#\n#...............#\n#...............#\n"
            "#...............#\n#...............#\n#################\n");
  EXPECT_EQ(BoardAscii(0, 0), "#...............#\n");
  EXPECT_EQ(field.target_phase, 1);
  EXPECT_EQ(flow.zone_seconds, 0);
  EXPECT_EQ(fixture::TextAt(h, 6, 98, 9), "ZONE  :3 ");
}

TEST_F(CompleteZoneTest, AfterTheLastZonePlayGoesOnWithTheFirst) {
  struct Case {
    int16_t zone_count, zone, next;
  } cases[] = {{3, 2, 0}, {3, 1, 2}, {3, 7, 0}, {1, 0, 0}, {0, 0, 0}, {100, 99, 0}, {100, 98, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone_count << " zones, zone " << c.zone);
    Stack(8);
    zt.zone_count = c.zone_count;
    field.zone = c.zone;
    h.After(1000).Key(KEY_SPACE);
    CompleteZone();
    EXPECT_EQ(field.zone, c.next);
    EXPECT_EQ(field.target_phase, 1);  // every zone gets a target
    EXPECT_EQ(fixture::TextAt(h, 6, 98, 7), "ZONE  :");
    std::string shown = std::to_string(c.next + 1);
    EXPECT_EQ(fixture::TextAt(h, 76, 98, static_cast<int>(shown.size())), shown);
  }
}

}  // namespace
}  // namespace bz
