// The start-up and the endless cycle, played through the headless host:
// high scores, title menu, a game, the game-over sweep and the entry of a new
// record, which the next cycle shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/zones.h"
#include "game/cycle.h"
#include "game/field.h"
#include "game/flow.h"
#include "game/high_score_screens.h"
#include "game/title_menu.h"
#include "gfx/graphics.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "program/reset.h"
#include "support/fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {
namespace {

using fixture::ScoreRow;

class CycleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
  }

  std::vector<ScoreRow> Table() const {
    std::vector<ScoreRow> rows;
    for (const HighScoreEntry& e : hs.high_scores) rows.push_back({e.score_text, e.name, e.zone_no, e.set_no});
    return rows;
  }

};

TEST_F(CycleTest, StartUpLoadsEverythingWhileTheTitleShowsThenDarkens) {
  h.mouse_installed = true;
  StartUp();

  std::vector<std::string> expected = {"r BLOKZAP.PAL", "r TITLE.SPR", "r TITLE.SQC", "r BOARDS.DAT",
                                       "r BLOKZAP.FNT", "r P_ARROW.SPR", "r N_ARROW.SPR"};
  for (int n = 0; n < 9; ++n) expected.push_back("r BLOCKS" + std::to_string(n) + ".SPR");
  expected.push_back("r APPLE.SPR");
  EXPECT_EQ(h.open_log, expected);

  EXPECT_EQ(field.board_columns, 17);
  EXPECT_EQ(inp.mouse_present, 1);
  EXPECT_EQ(zt.zone_count, 10);
  EXPECT_EQ(txt.fs, &txt.font);
  EXPECT_EQ(txt.base_colour, 56);
  ASSERT_NE(gfx.applepic.pixels, nullptr);
  EXPECT_EQ(gfx.applepic.pixels[0], fixture::PictureColour(fixture::kAppleSeed, 0, 0));
  ASSERT_NE(gfx.p_arrow.pixels, nullptr);
  EXPECT_EQ(gfx.p_arrow.pixels[0], fixture::PictureColour(fixture::kPArrowSeed, 0, 0));
  ASSERT_NE(gfx.n_arrow.pixels, nullptr);
  EXPECT_EQ(gfx.n_arrow.pixels[0], fixture::PictureColour(fixture::kNArrowSeed, 0, 0));
  ASSERT_NE(gfx.blockpic[8][14].pixels, nullptr);

  // The title picture at (50, 20) with the title lines over it, 70 rows lower
  // than recorded, is still in display memory; only the colours are dark.
  const std::pair<int, int> title_points[] = {{0, 0}, {188, 0}, {70, 30}, {0, 83}, {188, 83}};
  for (auto [c, r] : title_points)
    EXPECT_EQ(h.Pixel(50 + c, 20 + r), fixture::PictureColour(fixture::kTitleSeed, c, r)) << c << "," << r;
  EXPECT_EQ(h.Pixel(100, 10 + 70), 47);
  EXPECT_EQ(h.Pixel(100, 10 + 71), 37);
  EXPECT_TRUE(fixture::DacIsDark(h));
  EXPECT_TRUE(h.graphics_mode);

  // The title picture's buffer was given back: what stays is the font, the
  // two arrows, 9 x 15 block sprites and the apple.
  EXPECT_EQ(h.live_allocations(), 1u + 2 + 9 * 15 + 1);
  EXPECT_EQ(h.stdout_text, "");
}

TEST_F(CycleTest, AMouseIsUsedOnlyWhenADriverAnswersAndItsAbsenceIsNoFailure) {
  struct Case {
    bool installed;
    bool answers;
    int16_t present;
  };
  for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.installed) + std::to_string(c.answers));
    ResetAllState();
    h.mouse_installed = c.installed;
    h.mouse_answers_reset = c.answers;
    StartUp();
    EXPECT_EQ(inp.mouse_present, c.present);
    EXPECT_EQ(field.board_columns, 17);
    EXPECT_EQ(h.stdout_text, "");
    EXPECT_FALSE(h.text_mode);
  }
}

TEST_F(CycleTest, AWholeCycleEndsWithTheNewRecordShownInTheNext) {
  StartUp();
  const std::vector<ScoreRow> before = fixture::DefaultScores();

  h.After(1000).Key(KEY_SPACE);  // leaves the high-score screen (after its flush)
  h.Keys({0x0231, KEY_ENTER});   // STANDARD, zone 1
  for (int i = 0; i < 25; ++i) h.Key(KEY_DOWN);  // lands at least the first piece
  h.After(200).Key(KEY_SMALL_S);  // sound off, once the next piece is dealt
  h.After(600).Key(KEY_ESC);      // after the sound box: the game ends
  h.After(3000).Key(KEY_SPACE);   // ends the wait after the game-over sweep
  h.Type("zed%1\n");              // the name for the new record
  // The next cycle stops on its high-score screen, waiting for a key.
  EXPECT_THROW(for (;;) PlayGame(), ScriptExhausted);
  EXPECT_TRUE(h.ScriptDone());
  Dump("cycle_next_high_scores");

  // The game was played on the backdrop and ended with points from landings.
  EXPECT_EQ(h.fast_repeat_calls, 1);
  EXPECT_EQ(field.set_choice, 1);
  EXPECT_EQ(field.zone, 0);
  EXPECT_GE(field.score, 10u);
  EXPECT_EQ(field.sound_on, 0);  // the choice made with S holds on
  EXPECT_EQ(txt.line_gap, 4);    // left by the new-record screen

  // The record beat only the last row: it takes its place, was saved, and the
  // file was read again for the next cycle.
  std::vector<ScoreRow> expected = before;
  expected[9] = {std::to_string(field.score), "ZED%1", 1, 0};
  EXPECT_EQ(Table(), expected);
  EXPECT_EQ(h.files["BLOKZAP.SCO"], fixture::ScoreFile(expected));
  std::vector<std::string> score_opens;
  for (const std::string& e : h.open_log)
    if (e.find("BLOKZAP.SCO") != std::string::npos) score_opens.push_back(e);
  EXPECT_EQ(score_opens, (std::vector<std::string>{"r BLOKZAP.SCO", "w BLOKZAP.SCO", "r BLOKZAP.SCO"}));

  // And it is on the screen, in row 9.
  const std::string score = std::to_string(field.score);
  EXPECT_EQ(fixture::TextAt(h, 0, 178, 5), "ZED%1");
  EXPECT_EQ(fixture::TextAt(h, 220 - 10 * static_cast<int>(score.size()), 178, static_cast<int>(score.size())),
            score);
  EXPECT_EQ(fixture::TextAt(h, 250, 178, 1), "1");
  EXPECT_EQ(fixture::TextAt(h, 280, 178, 3), "STD");
  EXPECT_EQ(fixture::TextAt(h, 0, 70, 5), "ALPHA");
  EXPECT_FALSE(fixture::DacIsDark(h));  // shown
}

TEST_F(CycleTest, EscOnTheMenuSaysFarewellAndEndsWithCodeZero) {
  const std::vector<uint8_t> scores = h.files["BLOKZAP.SCO"];
  h.After(1000).Key(KEY_SPACE).Key(KEY_ESC);
  try {
    RunBlokzap();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text, "Thanks for playing BLOKZAP from Drumvale\nHave a nice day...\n");
  EXPECT_EQ(h.files["BLOKZAP.SCO"], scores);
}

TEST_F(CycleTest, AMissingScoreFileEndsTheFirstCycleAfterTheWholeStartUp) {
  h.files.erase("BLOKZAP.SCO");
  try {
    RunBlokzap();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(field.board_columns, 17);  // the start-up had run to its end
  EXPECT_EQ(h.open_log.back(), "r BLOKZAP.SCO");
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nReading file BLOKZAP.SCO\nProgram aborted");
}

// The screens of the cycle with the game's own data files, for a person to
// look at.
TEST_F(CycleTest, ScreensWithTheGameData) {
  if (!std::filesystem::exists(std::filesystem::path(BLOKZAP_DATA_DIR) / "BLOKZAP.FNT"))
    GTEST_SKIP() << "the data files have not been built";
  h.files.clear();
  UseGameData();
  if (!h.files.count("BLOKZAP.SCO")) h.PutFile("BLOKZAP.SCO", fixture::ScoreFile(fixture::DefaultScores()));
  StartUp();
  // The start-up leaves the title dark; show it through the palette.
  std::copy(gfx.palette, gfx.palette + 768, h.dac);
  Dump("cycle_title");

  LoadHighScores();
  EXPECT_THROW(ShowHighScores(), ScriptExhausted);
  Dump("cycle_high_scores");
  h.Key(0x0332);
  EXPECT_THROW(TitleMenu(), ScriptExhausted);  // in the zone prompt
  Dump("cycle_title_menu");
  field.score = 52340;
  EXPECT_THROW(EnterHighScore(), ScriptExhausted);  // in the name prompt
  Dump("cycle_new_record");

  h.After(1000).Key(KEY_SPACE);
  h.Keys({0x0332, KEY_ENTER});
  h.idle_limit_ms = 3000;  // three seconds into the game
  EXPECT_THROW(PlayGame(), ScriptExhausted);
  EXPECT_EQ(h.fast_repeat_calls, 1);
  Dump("cycle_game");
}

}  // namespace
}  // namespace bz
