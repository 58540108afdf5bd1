// Full rows: the flash, the shift, the counters, the target riding down,
// and the status panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/lines.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "support/field_fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {
namespace {

// Drives row clearing on a simulated screen, clock, speaker and random source, then compares the
// board, the picture and the tone log with exact expectations. Tests lay out rows as text and call
// CheckLines to find and clear full rows, or ClearRow to clear a chosen one. Both work on the
// shared field state, so the counters, sprite set and target fields set before the call decide the
// outcome. The board and screen are checked separately because a cell keeps the sprite set it was
// last drawn with. The last two tests cover the sound switch and the status panel.
class LinesTest : public FieldTest {
 protected:
  // The base setup must run first, since the well and counters are set on top of it. Set 8 is the
  // last before the wrap, so the first level change in a test turns it to 0.
  void SetUp() override {
    FieldTest::SetUp();
    EmptyWell();
    field.sprite_set = 8;
    field.level = 0;
    field.blocks = 1;
  }

  static const char* kFullRow;
};

// Fifteen cells between two walls. The 0 in the last column is a block like the others; an empty
// cell is written as a dot.
const char* LinesTest::kFullRow = "#123456789abcde0#";

TEST_F(LinesTest, TwoFullRowsAroundAPartlyFilledOneGoOneAfterTheOther) {
  // The text starts at row 16, so rows 17 and 19 are full. The 7s in row 18 have one cleared row
  // below them and end in row 19; the 5 in row 16 has two and ends in row 18.
  BoardFromAscii(R"(
    #..5............#
    #123456789abcde0#
    #.7.7.7.........#
    #eeeeeeeeeeeeeee#)", 16);
  field.score = 1000;
  EXPECT_EQ(CheckLines(), 1);
  EXPECT_EQ(BoardAscii(15, 20),
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#..5............#\n"
            "#.7.7.7.........#\n"
            "#################\n");
  EXPECT_EQ(ScreenAscii(17, 19), "...............\n..5............\n.7.7.7.........\n");
  EXPECT_EQ(field.lines, 2);
  // Each row adds 100 points: 1000 + 2 * 100.
  EXPECT_EQ(field.score, 1200u);
  // Each row had its own flash: 16 passes of 15 random blocks, one tone off.
  EXPECT_EQ(h.random_calls, 2 * 16 * 15);
  int offs = 0;
  for (const auto& t : h.tones) offs += t.hz == 0;
  EXPECT_EQ(offs, 2);
}

TEST_F(LinesTest, NoFullRowNoChange) {
  // One gap each, in the last and in the first column, so a scan that skips either edge would
  // wrongly find a full row.
  BoardFromAscii(R"(
    #123456789abcde.#
    #.23456789abcde0#)", 18);
  std::string before = BoardAscii();
  EXPECT_EQ(CheckLines(), 0);
  EXPECT_EQ(BoardAscii(), before);
  EXPECT_TRUE(h.tones.empty());
  EXPECT_EQ(field.lines, 0);
}

TEST_F(LinesTest, TheFlashClimbsAndFallsInSigned16BitTones) {
  BoardFromAscii(kFullRow, 19);
  ClearRow(19);
  // Pass 0 rises from 0 Hz, which leaves the speaker as it is: only 4000 Hz
  // sounds. From pass 1 on both tones of every pair sound.
  std::vector<ToneEvent> expected;
  for (int s = 1; s <= 15; ++s) expected.push_back({0, 4000});
  // In pass p, step s gives p * s * 20 Hz and 4000 minus that. The falling tone would be 0 only at
  // p * s = 200, which no two factors up to 15 make.
  for (int s = 1; s <= 15; ++s) {
    expected.push_back({1, static_cast<uint16_t>(20 * s)});
    expected.push_back({1, static_cast<uint16_t>(4000 - 20 * s)});
  }
  // Stops the test before the next line reads 45 entries from a shorter log.
  ASSERT_GE(h.tones.size(), expected.size());
  EXPECT_EQ(std::vector<ToneEvent>(h.tones.begin(), h.tones.begin() + 45), expected);
  // The last pair, 15 * 15 * 20 = 4500 Hz and 4000 - 4500 = -500 taken as
  // unsigned; then the speaker goes off once the 16 passes have taken 16 ms.
  ASSERT_EQ(h.tones.size(), 15u + 15 * 30 + 1);
  EXPECT_EQ(h.tones[h.tones.size() - 3], (ToneEvent{15, 4500}));
  EXPECT_EQ(h.tones[h.tones.size() - 2], (ToneEvent{15, 65036}));
  EXPECT_EQ(h.tones.back(), (ToneEvent{16, 0}));
}

TEST_F(LinesTest, WithoutSoundTheFlashIsSilentAndTakesAsLong) {
  field.sound_on = 0;
  BoardFromAscii(kFullRow, 19);
  ClearRow(19);
  EXPECT_EQ(h.tones, (std::vector<ToneEvent>{{16, 0}}));  // ToneOff is direct
  // Each of the 16 passes still takes 1 ms and draws 15 random numbers, so timing and the random
  // sequence don't depend on the sound switch.
  EXPECT_EQ(h.Ms(), 16u);
  EXPECT_EQ(h.random_calls, 16 * 15);
}

TEST_F(LinesTest, KeysTypedDuringTheFlashAreDropped) {
  h.TypeAhead({KEY_LEFT});
  // 5 ms falls inside the 16 ms flash, while the left key is already waiting when it starts.
  h.After(5).Key(KEY_RIGHT).Key(KEY_DOWN);
  BoardFromAscii(kFullRow, 19);
  ClearRow(19);
  // Shows that the scripted keys really arrived; otherwise an empty key buffer would prove
  // nothing.
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_EQ(PeekKey(), 0);
}

// Row 0 has no row above it: after its flash it keeps the random blocks of
// the last pass, which are 15 * r / 32768 of the random numbers r.
TEST_F(LinesTest, RowZeroKeepsTheBlocksOfTheLastFlashPass) {
  BoardFromAscii(kFullRow, 0);
  // One number per column and pass: 225 zeros use up the first 15 passes, and the next 15 numbers
  // decide the last one.
  std::vector<uint16_t> script(15 * 15, 0);
  // The + 1 makes up for the integer division. For s = 2, 32768 / 15 is 2184, and 15 * 2184 /
  // 32768 gives 0, while 2185 gives block 1.
  for (int s = 1; s <= 14; ++s) script.push_back(static_cast<uint16_t>((s - 1) * 32768 / 15 + 1));
  script.push_back(32767);
  h.random_script.assign(script.begin(), script.end());
  ClearRow(0);
  EXPECT_EQ(BoardAscii(0, 1), "#0123456789abcde#\n#...............#\n");
  EXPECT_EQ(ScreenAscii(0, 0), "0123456789abcde\n");
  EXPECT_EQ(field.lines, 1);
}

TEST_F(LinesTest, EveryFifthLineRaisesTheLevelAndTurnsTheSpriteSet) {
  struct Seen {
    int line;
    int16_t level, sprite_set;
  };
  std::vector<Seen> seen;
  for (int line = 1; line <= 55; ++line) {
    // Refilled each time, because clearing row 19 moves the empty row above into it.
    BoardFromAscii(kFullRow, 19);
    ClearRow(19);
    if (line % 5 == 0) seen.push_back({line, field.level, field.sprite_set});
  }
  const Seen expected[] = {{5, 1, 0},   {10, 2, 1},  {15, 3, 2},  {20, 4, 3},
                           {25, 5, 4},  {30, 6, 5},  {35, 7, 6},  {40, 8, 7},
                           {45, 9, 8},  {50, 10, 0}, {55, 0, 1}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].line, expected[k].line);
    EXPECT_EQ(seen[k].level, expected[k].level) << "line " << seen[k].line;
    EXPECT_EQ(seen[k].sprite_set, expected[k].sprite_set) << "line " << seen[k].line;
  }
  EXPECT_EQ(field.lines, 55);
  EXPECT_EQ(field.score, 5500u);
}

TEST_F(LinesTest, TheNewSpriteSetIsUsedFromTheNextDrawingOn) {
  field.lines = 4;
  BoardFromAscii(R"(
    #7..............#
    #123456789abcde0#)", 18);
  ClearRow(19);
  EXPECT_EQ(field.sprite_set, 0);
  EXPECT_EQ(SetAt(1, 19), 8);  // shifted down before the change
  SetCell(2, 19, 7);
  EXPECT_EQ(SetAt(2, 19), 0);
}

TEST_F(LinesTest, CountersWrapAtTheirWidths) {
  field.lines = 65535;
  field.score = 4294967232u;
  field.level = 3;
  BoardFromAscii(kFullRow, 19);
  ClearRow(19);
  EXPECT_EQ(field.lines, 0);
  // 4294967232 + 100 exceeds 2^32 = 4294967296 by 36.
  EXPECT_EQ(field.score, 36u);
  EXPECT_EQ(field.level, 4);  // 0 is a multiple of 5
}

TEST_F(LinesTest, ClearingTheTargetsRowEndsTheTarget) {
  BoardFromAscii(R"(
    #....6..........#
    #1234T6789abcde0#)", 18);
  field.target_col = 5;
  field.target_row = 19;
  field.target_phase = 3;
  ClearRow(19);
  // Phase 0 marks the target as gone; its row keeps the old value. The 6 from above now fills its
  // cell, so no target value may be written there.
  EXPECT_EQ(field.target_phase, 0);
  EXPECT_EQ(field.target_row, 19);
  EXPECT_EQ(BoardAscii(18, 19), "#...............#\n#....6..........#\n");
}

TEST_F(LinesTest, TheTargetRidesDownWithARowRemovedBelowIt) {
  // The fifth line: the target is redrawn with sprite 0 of the new set.
  field.lines = 4;
  field.sprite_set = 2;
  BoardFromAscii(R"(
    #...9...........#
    #...T...........#
    #...8...........#
    #123456789abcde0#
    #.......4.......#)", 14);
  field.target_col = 4;
  field.target_row = 15;
  field.target_phase = 2;
  ClearRow(17);
  EXPECT_EQ(field.target_phase, 2);
  EXPECT_EQ(field.target_row, 16);
  EXPECT_EQ(field.target_col, 4);
  EXPECT_EQ(BoardAscii(14, 18),
            "#...............#\n"
            "#...9...........#\n"
            "#...T...........#\n"
            "#...8...........#\n"
            "#.......4.......#\n");
  EXPECT_EQ(field.sprite_set, 3);
  // Sprite 0 appears although the phase is still 2. The target is drawn again after the set has
  // turned to 3, while the 9 above it was shifted earlier and keeps set 2.
  EXPECT_EQ(ScreenCell(4, 16), '0');
  EXPECT_EQ(SetAt(4, 16), 3);
  EXPECT_EQ(ScreenCell(4, 15), '9');
  EXPECT_EQ(SetAt(4, 15), 2);

  // A row removed above the target leaves it where it is.
  BoardFromAscii(kFullRow, 10);
  // Marks the top left pixel of cell (4, 16), at x 184 and y 156. Any redrawing of that cell would
  // overwrite the 77.
  h.screen[(12 + 9 * 16) * 320 + 148 + 36] = 77;
  ClearRow(10);
  EXPECT_EQ(field.target_row, 16);
  EXPECT_EQ(field.board[4][16], CELL_TARGET);
  EXPECT_EQ(h.screen[(12 + 9 * 16) * 320 + 148 + 36], 77);  // not redrawn
}

TEST_F(LinesTest, PlayToneSoundsOnlyWithSoundOn) {
  PlayTone(440);
  field.sound_on = 0;
  PlayTone(880);
  ToneOff();
  field.sound_on = 1;
  PlayTone(18);  // too low for the speaker: no change
  EXPECT_EQ(h.tones, (std::vector<ToneEvent>{{0, 440}, {0, 0}}));
}

TEST_F(LinesTest, TheStatusPanelShowsTheCounters) {
  UseFixtureFont();
  struct Case {
    uint32_t score;
    uint16_t lines, blocks;
    int16_t zone, level;
    const char* points;
    const char* lines_text;
    const char* blocks_text;
    const char* zone_text;
    const char* level_text;
  } cases[] = {
      {0, 0, 1, 0, 0, "POINTS:0", "LINES :0", "BLOCKS:1", "ZONE  :1 ", "LEVEL :0 "},
      {4294967295u, 65535, 65535, 99, 10, "POINTS:4294967295", "LINES :65535", "BLOCKS:65535",
       "ZONE  :100 ", "LEVEL :10 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    // Gaps other than 0 and 1, so the checks below show that ShowStatus sets both itself.
    txt.char_gap = 3;
    txt.line_gap = 5;
    field.score = c.score;
    field.lines = c.lines;
    field.blocks = c.blocks;
    // The zone is stored from 0 and shown from 1, so 99 reads as 100.
    field.zone = c.zone;
    field.level = c.level;
    ShowStatus();
    EXPECT_EQ(txt.char_gap, 0);
    EXPECT_EQ(txt.line_gap, 1);
    auto text = [&](int y, const char* s) {
      // Reads as many characters as the expected text has, so the blank after the zone and level
      // numbers is checked too.
      return fixture::TextAt(h, 6, y, static_cast<int>(std::string(s).size()));
    };
    EXPECT_EQ(text(66, c.points), c.points);
    EXPECT_EQ(text(77, c.lines_text), c.lines_text);
    EXPECT_EQ(text(88, c.blocks_text), c.blocks_text);
    EXPECT_EQ(text(98, c.zone_text), c.zone_text);
    EXPECT_EQ(text(109, c.level_text), c.level_text);
    // Labels in pen 15 and 80, values in 56 and 221.
    EXPECT_EQ(fixture::PenAt(h, 6, 66), 15);
    EXPECT_EQ(fixture::PenAt(h, 76, 66), 56);
    EXPECT_EQ(fixture::PenAt(h, 6, 98), 80);
    EXPECT_EQ(fixture::PenAt(h, 76, 98), 221);
  }
}

}  // namespace
}  // namespace bz
