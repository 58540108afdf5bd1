// The game loop played through the headless host: dealing, the fall pace,
// the keys of the game, landings, the pause and the sound switch.
#include <cstring>
#include <string>
#include <vector>

#include "data/zones.h"
#include "game/flow.h"
#include "game/pieces.h"
#include "game/play.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "support/field_fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {
namespace {

constexpr int kSquare = 5;  // the 2 x 2 square piece
constexpr uint16_t kLandingHz = 70;

class PlayTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    h.PutFile("BLOKZAP.FNT", fixture::FontFile());
    LoadFont("BLOKZAP.FNT", txt.font);
    SetFont(txt.font);
    txt.base_colour = 56;
    NewGame(15);
  }

  // The state the title menu and SetupZone leave for a game on an empty
  // well, with the target out of the way in the bottom-left corner.
  void NewGame(int16_t kinds) {
    field.piece_kinds = kinds;
    field.sprite_set = 8;
    field.level = 0;
    field.score = 0;
    field.lines = 0;
    field.blocks = 1;
    EmptyWell();
    field.board[1][19] = CELL_TARGET;
    field.target_col = 1;
    field.target_row = 19;
    field.target_phase = 1;
    flow.game_over = 0;
    flow.zone_seconds = 0;
    flow.last_second = NowSeconds();
    std::memset(h.screen, 0, sizeof h.screen);
    h.tones.clear();
    h.idle_limit_ms = 0;  // stop at the first poll after the script ran out
  }

  // The Random() value that deals kind k.
  static uint16_t Draw(int k, int kinds) { return static_cast<uint16_t>((k * 32768 + kinds - 1) / kinds); }
  void Deal(std::initializer_list<int> kinds) {
    for (int k : kinds) h.random_script.push_back(Draw(k, field.piece_kinds));
  }

  // Plays until the game ends (true) or the script has run out (false).
  bool Play() {
    try {
      PlayLoop();
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  std::vector<uint32_t> LandingTimes() const {
    std::vector<uint32_t> t;
    for (const ToneEvent& e : h.tones)
      if (e.hz == kLandingHz) t.push_back(e.ms);
    return t;
  }

  // Blocks of value 9 under columns 7 and 8 at the given row: the square
  // piece entering at column 7 lands on them.
  static void Platform(int row) { field.board[7][row] = field.board[8][row] = 9; }

  // Whether the screen area shows the backdrop's colour ramp as GradientBar
  // draws it (rows y0.., columns x0..x1) and nothing of a box.
  bool ShowsRamp(int x0, int x1, int y0) {
    HeadlessHost ref;
    Host* current = &h;
    SetHost(&ref);
    GradientBar(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0));
    SetHost(current);
    for (int y = y0; y < 200; ++y)
      for (int x = x0; x <= x1; ++x)
        if (h.Pixel(x, y) != ref.Pixel(x, y)) return false;
    return true;
  }
};

TEST_F(PlayTest, PollsPerFallStepFollowTheLevel) {
  const int16_t polls[] = {241, 218, 195, 172, 149, 126, 103, 80, 57, 34, 30};
  for (int16_t level = 0; level <= 10; ++level) EXPECT_EQ(PollsForLevel(level), polls[level]) << level;
}

TEST_F(PlayTest, FirstPieceEntersAtRowOneInTheMiddleWithItsPreview) {
  struct Case {
    int kind, next, col;
    std::string rows0to2;
    std::string preview;
  };
  const Case cases[] = {
      {kSquare, 14, 7,
       "#...............#\n"
       "#......55.......#\n"
       "#......55.......#\n",
       "....\n"
       "eeee\n"
       "...e\n"
       "....\n"},
      {2, 11, 6,
       "#...............#\n"
       "#...............#\n"
       "#.....2222......#\n",
       "b...\n"
       "....\n"
       "....\n"
       "....\n"},
      {11, 0, 8,
       "#...............#\n"
       "#.......b.......#\n"
       "#...............#\n",
       ".0..\n"
       "000.\n"
       "....\n"
       "....\n"},
      {0, 2, 7,
       "#...............#\n"
       "#.......0.......#\n"
       "#......000......#\n",
       "....\n"
       "2222\n"
       "....\n"
       "....\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    NewGame(15);
    Deal({c.kind, c.next});
    EXPECT_FALSE(Play());
    EXPECT_EQ(flow.piece_kind, c.kind);
    EXPECT_EQ(flow.next_kind, c.next);
    EXPECT_EQ(flow.row, 1);
    EXPECT_EQ(flow.col, c.col);
    EXPECT_EQ(BoardAscii(0, 2), c.rows0to2);
    std::string preview;
    for (int row = 1; row <= 4; ++row) {
      for (int col = -5; col <= -2; ++col) preview += ScreenCell(col, row);
      preview += '\n';
    }
    EXPECT_EQ(preview, c.preview);
  }
}

TEST_F(PlayTest, OnlyKindsBelowTheSetsCountAreDealt) {
  for (int16_t kinds : {7, 12, 15}) {
    SCOPED_TRACE("piece_kinds " + std::to_string(kinds));
    NewGame(kinds);
    h.random_script = {32767, 0};
    EXPECT_FALSE(Play());
    EXPECT_EQ(flow.piece_kind, kinds - 1);
    EXPECT_EQ(flow.next_kind, 0);

    // The generator itself, over many deals: every kind of the set, no other.
    h.idle_limit_ms = 100000000;
    std::vector<int> seen(16, 0);
    for (int i = 0; i < 600; ++i) {
      NextPiece(flow.col, flow.row);
      ASSERT_GE(flow.next_kind, 0);
      ASSERT_LT(flow.next_kind, kinds);
      ++seen[flow.next_kind];
    }
    for (int k = 0; k < kinds; ++k) EXPECT_GT(seen[k], 0) << "kind " << k << " never dealt";
  }
}

// One fall step lasts its polls at 4 ms each. The first piece lands on a
// platform after one step; the next one enters at row 0 on top of it, lands
// there after its own step, and that ends the game.
class PacePerLevel : public PlayTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(PacePerLevel, StepsLastTheirPollsAndALandingInRowZeroEndsTheGame) {
  field.level = GetParam();
  uint32_t step = 4u * static_cast<uint32_t>(PollsForLevel(field.level));
  Platform(3);
  Deal({kSquare, kSquare, kSquare});
  h.idle_limit_ms = 60000;
  ASSERT_TRUE(Play());
  EXPECT_EQ(flow.game_over, 1);
  std::vector<uint32_t> landings = LandingTimes();
  ASSERT_EQ(landings.size(), 2u);
  EXPECT_NEAR(landings[0], step, 1);
  // 30 ms of landing tone and the 80 ms wait of the deal lie between.
  EXPECT_NEAR(landings[1], step + 110 + step, 1);
  EXPECT_EQ(field.blocks, 2);
  EXPECT_EQ(field.score, 10u);
  EXPECT_EQ(BoardAscii(0, 3),
            "#......55.......#\n"
            "#......55.......#\n"
            "#......55.......#\n"
            "#......99.......#\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, PacePerLevel, ::testing::Range<int16_t>(0, 11));

TEST_F(PlayTest, LeftAndRightStopAtWallsAndBlocks) {
  struct Case {
    const char* name;
    KeyCode key;
    bool block_at_4_2;
    std::string rows1to2;
  };
  const Case cases[] = {
      {"left wall", KEY_LEFT, false, "#55.............#\n#55.............#\n"},
      {"right wall", KEY_RIGHT, false, "#.............55#\n#.............55#\n"},
      {"block", KEY_LEFT, true, "#....55.........#\n#...355.........#\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewGame(15);
    if (c.block_at_4_2) SetCell(4, 2, 3);
    Deal({kSquare, 0});
    for (int i = 0; i < 12; ++i) h.Key(c.key);
    EXPECT_FALSE(Play());
    EXPECT_EQ(flow.row, 1);  // all within the first fall step
    EXPECT_EQ(BoardAscii(1, 2), c.rows1to2);
    EXPECT_EQ(ScreenAscii(1, 2), WellAscii(1, 2));
  }
}

TEST_F(PlayTest, EnterSpaceAndUpTurnThePiece) {
  for (KeyCode key : {KEY_ENTER, KEY_SPACE, KEY_UP}) {
    SCOPED_TRACE(key);
    NewGame(15);
    Deal({2, 0});  // the bar, lying in row 2 of the well, columns 6..9
    h.Key(key);
    EXPECT_FALSE(Play());
    EXPECT_EQ(BoardAscii(1, 4),
              "#......2........#\n"
              "#......2........#\n"
              "#......2........#\n"
              "#......2........#\n");
  }
}

TEST_F(PlayTest, DownEndsTheFallStepAtOnce) {
  Deal({kSquare, 0});
  h.Key(KEY_DOWN);
  EXPECT_FALSE(Play());
  EXPECT_EQ(flow.row, 2);
  EXPECT_LT(h.Ms(), 2u);
  EXPECT_EQ(BoardAscii(1, 3),
            "#...............#\n"
            "#......55.......#\n"
            "#......55.......#\n");
}

TEST_F(PlayTest, HeldDownFallsOneRowPerRepeatedWord) {
  Deal({kSquare, 0});
  h.Key(KEY_DOWN);
  for (int i = 0; i < 4; ++i) h.After(33).Key(KEY_DOWN);
  EXPECT_FALSE(Play());
  EXPECT_EQ(flow.row, 6);
  EXPECT_GE(h.Ms(), 132u);
  EXPECT_LT(h.Ms(), 160u);
}

TEST_F(PlayTest, EscWhileThePieceCanFallErasesItAndEnds) {
  Deal({kSquare, 0});
  h.After(300).Key(KEY_ESC);
  ASSERT_TRUE(Play());
  EXPECT_EQ(flow.game_over, 1);
  EXPECT_EQ(flow.row, 2);  // it moved down one row and was not drawn again
  EXPECT_LT(h.Ms(), 310u);
  EXPECT_EQ(BoardAscii(0, 4),
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n"
            "#...............#\n");
  EXPECT_TRUE(h.tones.empty());
  EXPECT_EQ(field.blocks, 1);
}

TEST_F(PlayTest, EscWhileThePieceLandsCountsTheLandingThenEnds) {
  Platform(3);
  Deal({kSquare, 4});
  h.After(300).Key(KEY_ESC);
  h.idle_limit_ms = 1000;
  ASSERT_TRUE(Play());
  EXPECT_EQ(flow.game_over, 1);
  EXPECT_EQ(h.tones, (std::vector<ToneEvent>{{300, kLandingHz}, {330, 0}}));
  // The landing was served in full: the next piece was dealt and counted,
  // but no fall step began to draw it.
  EXPECT_EQ(field.blocks, 2);
  EXPECT_EQ(field.score, 10u);
  EXPECT_EQ(flow.piece_kind, 4);
  EXPECT_EQ(flow.row, 0);
  EXPECT_EQ(BoardAscii(0, 3),
            "#...............#\n"
            "#......55.......#\n"
            "#......55.......#\n"
            "#......99.......#\n");
}

class PauseKeys : public PlayTest, public ::testing::WithParamInterface<KeyCode> {};

// P late in the first fall step: the pause lasts from 500 ms to 3500 ms, the
// step's remaining polls then run at their pace, and the zone clock does not
// count the pause.
TEST_P(PauseKeys, RemainingPollsGoOnAndTheZoneClockSkipsThePause) {
  Platform(3);
  Deal({kSquare, kSquare, kSquare});
  h.After(500).Key(GetParam()).After(3000).Key(KEY_SPACE);
  h.idle_limit_ms = 60000;
  ASSERT_TRUE(Play());
  std::vector<uint32_t> landings = LandingTimes();
  ASSERT_EQ(landings.size(), 2u);
  // 125 polls ran before the pause; the other 116 take 464 ms after it.
  EXPECT_NEAR(landings[0], 3500 + 464, 1);
  // The second piece's step (4074..5038 ms) sees the boundaries of second 4
  // and 5 only: the clock shows 0 and 1, and counted nothing for the pause.
  EXPECT_EQ(flow.zone_seconds, 2);
  EXPECT_TRUE(ShowsRamp(15, 86, 124));
  EXPECT_EQ(h.Pixel(87, 130), 0);
}

INSTANTIATE_TEST_SUITE_P(BothCases, PauseKeys, ::testing::Values(KEY_P, KEY_SMALL_P));

TEST_F(PlayTest, PauseShowsItsBoxAndWaitsForAFreshKey) {
  Deal({kSquare, 0});
  h.TypeAhead({KEY_P, KEY_LEFT, KEY_LEFT});  // the LEFTs are flushed by the pause
  EXPECT_FALSE(Play());
  EXPECT_EQ(h.Ms(), 500u);
  EXPECT_EQ(flow.col, 7);
  // Box over x 15..86, y 127..151: rings 128..132 around colour 15.
  EXPECT_EQ(h.Pixel(15, 127), 128);
  EXPECT_EQ(h.Pixel(86, 151), 128);
  EXPECT_EQ(h.Pixel(19, 131), 132);
  EXPECT_EQ(h.Pixel(82, 147), 132);
  EXPECT_EQ(h.Pixel(20, 132), 15);
  EXPECT_EQ(h.Pixel(87, 151), 0);
  EXPECT_EQ(h.Pixel(86, 152), 0);
  EXPECT_EQ(fixture::TextAt(h, 22, 134, 6), "PAUSED");
  EXPECT_EQ(fixture::PenAt(h, 22, 134), 80);
}

TEST_F(PlayTest, WithAMouseAClickEndsThePauseButDoesNothingInPlay) {
  h.mouse_installed = true;
  ASSERT_EQ(MouseStart(0), 1);
  inp.mouse_present = 1;
  Platform(3);
  Deal({kSquare, kSquare, kSquare});
  h.Click(200, 100).After(200).Key(KEY_P).After(1000).Click(50, 50, 1);
  h.idle_limit_ms = 60000;
  ASSERT_TRUE(Play());
  std::vector<uint32_t> landings = LandingTimes();
  ASSERT_EQ(landings.size(), 2u);
  // P at 200 ms (poll 50); the right click at about 1200 ms ends the pause;
  // the remaining 190 polls follow.
  EXPECT_NEAR(landings[0], 1200 + 4 * 191, 4);
  EXPECT_EQ(BoardAscii(0, 3),
            "#......55.......#\n"
            "#......55.......#\n"
            "#......55.......#\n"
            "#......99.......#\n");
}

TEST_F(PlayTest, WordsOutsideTheTableDoNothing) {
  h.mouse_installed = true;
  ASSERT_EQ(MouseStart(0), 1);
  inp.mouse_present = 1;
  Deal({kSquare, 0});
  // Ctrl-P, Ctrl-S, a letter, Ctrl-Break's zero word, and a click.
  h.TypeAhead({0x1910, 0x1F13, 0x1E61, 0x0000});
  h.Click(100, 100);
  EXPECT_FALSE(Play());
  EXPECT_LT(h.Ms(), 30u);
  EXPECT_EQ(field.sound_on, 1);
  EXPECT_EQ(flow.game_over, 0);
  EXPECT_EQ(h.Pixel(15, 127), 0);
  EXPECT_EQ(BoardAscii(1, 2), "#......55.......#\n#......55.......#\n");
}

TEST_F(PlayTest, SoundKeysSwitchTheEffectsButNotTheLandingTone) {
  for (KeyCode key : {KEY_S, KEY_SMALL_S, KEY_ALT_S}) {
    SCOPED_TRACE(key);
    NewGame(15);
    field.sound_on = 1;
    Platform(3);
    Deal({kSquare, kSquare, kSquare});
    h.Key(key);
    h.idle_limit_ms = 60000;
    uint32_t start = h.Ms();
    ASSERT_TRUE(Play());
    EXPECT_EQ(field.sound_on, 0);
    // The box stood for 500 ms; then the step's polls went on.
    std::vector<uint32_t> landings = LandingTimes();
    ASSERT_EQ(landings.size(), 2u);
    EXPECT_NEAR(landings[0] - start, 500 + 964, 1);
    EXPECT_TRUE(ShowsRamp(15, 116, 124));
    EXPECT_EQ(h.Pixel(117, 130), 0);
  }
  // And back on.
  NewGame(15);
  Deal({kSquare, 0});
  h.Key(KEY_S);
  EXPECT_FALSE(Play());
  EXPECT_EQ(field.sound_on, 1);
}

TEST_F(PlayTest, KeysTypedDuringTheSoundBoxAreServedAfterIt) {
  Deal({kSquare, 0});
  h.TypeAhead({KEY_S, KEY_LEFT, KEY_LEFT});
  EXPECT_FALSE(Play());
  EXPECT_EQ(flow.col, 5);
}

TEST_F(PlayTest, NextPieceDealsShowsThePreviewAndDropsTypedKeys) {
  field.score = 4294967290u;  // wraps at 32 bits
  field.blocks = 65535;
  flow.next_kind = 0;
  for (int row = 1; row <= 4; ++row)
    for (int col = -5; col <= -2; ++col) SetCell(static_cast<int16_t>(col), static_cast<int16_t>(row), 7);
  Deal({12});
  h.After(50).Key(KEY_DOWN);  // typed during the 80 ms wait
  h.idle_limit_ms = 1000;
  int16_t col = -99, row = -99;
  uint32_t start = h.Ms();
  NextPiece(col, row);
  EXPECT_EQ(h.Ms() - start, 80u);
  EXPECT_EQ(flow.piece_kind, 0);
  EXPECT_EQ(flow.next_kind, 12);
  EXPECT_EQ(field.score, 4u);
  EXPECT_EQ(field.blocks, 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 7);
  EXPECT_EQ(field.piece_size, 3);  // the falling piece's shape is loaded
  EXPECT_EQ(field.piece[1][0], 1);
  EXPECT_EQ(h.ScriptDone(), true);
  EXPECT_EQ(PeekKey(), 0);
  std::string preview;
  for (int r = 1; r <= 4; ++r) {
    for (int c = -5; c <= -2; ++c) preview += ScreenCell(c, r);
    preview += '\n';
  }
  EXPECT_EQ(preview,
            "....\n"
            "c...\n"
            "..c.\n"
            "....\n");
}

TEST_F(PlayTest, ShowTimePrintsTheClockAndAdvancesIt) {
  struct Case {
    uint16_t seconds;
    std::string text;
    uint16_t next;
  };
  for (Case c : {Case{0, "TIME:   0", 1}, Case{37, "TIME:  37", 38}, Case{1234, "TIME:1234", 1235},
                 Case{65535, "TIME:65535", 0}}) {
    flow.zone_seconds = c.seconds;
    flow.last_second = 0;
    h.now_us += 1500000;
    ShowTime();
    EXPECT_EQ(fixture::TextAt(h, 180, 1, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(fixture::PenAt(h, 180, 1), 56);
    EXPECT_EQ(fixture::PenAt(h, 180 + 10 * 8, 1), 15);
    EXPECT_EQ(h.Pixel(180 + 9, 1), 225);  // the paper
    EXPECT_EQ(flow.zone_seconds, c.next);
    EXPECT_EQ(flow.last_second, NowSeconds());
  }
}

TEST_F(PlayTest, ClockCountsOneSecondPerNoticedBoundary) {
  Deal({kSquare, 0});
  h.idle_limit_ms = 3500;
  EXPECT_FALSE(Play());
  // Boundaries at 1, 2 and 3 s were seen by the polls: the display showed
  // 0, 1 and 2.
  EXPECT_EQ(flow.zone_seconds, 3);
  EXPECT_EQ(fixture::TextAt(h, 180, 1, 9), "TIME:   2");
}

TEST_F(PlayTest, ClearingTheTargetsRowCompletesTheZoneBeforeTheNextDeal) {
  zt.zone_count = 2;
  for (int r = 0; r < kZoneRows; ++r)
    for (int c = 0; c < kZoneColumns; ++c) {
      zt.zones[0][r][c] = CELL_EMPTY;
      zt.zones[1][r][c] = static_cast<int16_t>(r >= 5 && c % 3 != 0 ? 4 : CELL_EMPTY);
    }
  field.level = 10;
  // Row 19 full but for columns 7 and 8, the target among its blocks.
  for (int col = 1; col <= 15; ++col) field.board[col][19] = col == 7 || col == 8 ? CELL_EMPTY : 3;
  field.board[3][19] = CELL_TARGET;
  field.target_col = 3;
  field.target_row = 19;
  Deal({kSquare, 0});
  h.After(5000).Key(KEY_ENTER);  // ends the wait under the SECONDS and BONUS boxes
  EXPECT_FALSE(Play());
  EXPECT_EQ(field.lines, 1);
  EXPECT_EQ(field.zone, 1);
  EXPECT_NE(field.target_phase, 0);
  EXPECT_EQ(flow.zone_seconds, 0);
  EXPECT_EQ(field.blocks, 2);  // dealt after the completion
  EXPECT_GE(h.Ms(), 5000u);
  // The well holds the next zone below ten empty rows.
  EXPECT_EQ(WellAscii(0, 9), [] {
    std::string s;
    for (int r = 0; r < 10; ++r) s += std::string(15, '.') + "\n";
    return s;
  }());
  for (int r = 0; r < kZoneRows; ++r)
    for (int c = 0; c < kZoneColumns; ++c) {
      int16_t v = field.board[c + 1][r + 10];
      if (v != CELL_TARGET) {
        EXPECT_EQ(v, zt.zones[1][r][c]) << "zone row " << r << " column " << c;
      }
    }
}

}  // namespace
}  // namespace bz
