// The title menu: its screen, the block set, the first zone and the start
// values of a game; Esc as the way out of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/field.h"
#include "game/flow.h"
#include "game/title_menu.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "support/fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {
namespace {

// Where the zone prompt's field lies: PromptBox(60, 80, "FIRST ZONE", ., 2)
// is (10 + 2 + 1) * 10 + 14 = 144 wide, its field starts 2 cells and 7 pixels
// before the box's right edge.
constexpr int kZoneFieldX = 60 + 144 - 20 - 7;
constexpr int kZoneFieldY = 87;

class TitleMenuTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
    InitGraphics();
    LoadPalette();
    LoadProgramFont();
    field.board_columns = 17;
  }

  // Empties the zone field ("1 " and the cursor at 0) and types text.
  HeadlessHost& TypeZone(const std::string& text) {
    return h.Keys({KEY_DELETE, KEY_DELETE}).Type(text);
  }
};

TEST_F(TitleMenuTest, TheScreenShowsTitleCreditsAndTheThreeSets) {
  for (int gap : {5, 1}) {
    SCOPED_TRACE(gap);
    txt.line_gap = static_cast<int8_t>(gap);
    DrawTitleScreen();
    if (gap == 5) Dump("title_menu");
    EXPECT_EQ(fixture::TextAt(h, 90, 5, 7), "BLOKZAP");
    EXPECT_EQ(fixture::PenAt(h, 90, 5), 32);
    // The underline shows right of the title, which is printed over its start.
    EXPECT_EQ(fixture::TextAt(h, 160, 9, 5), "_____");
    EXPECT_EQ(fixture::TextAt(h, 90, 25, 11), "BY  ZORBLIK");
    EXPECT_EQ(fixture::PenAt(h, 90, 25), 24);
    EXPECT_EQ(fixture::TextAt(h, 60, 45, 17), "DESIGN : KWENTOLA");
    EXPECT_EQ(fixture::PenAt(h, 60, 45), 68);
    EXPECT_EQ(fixture::TextAt(h, 1, 83, 18), "CHOOSE BLOCK SET :");
    EXPECT_EQ(fixture::PenAt(h, 1, 83), 80);
    // The three sets, one font height plus the current line gap apart.
    const int step = 10 + gap;
    EXPECT_EQ(fixture::TextAt(h, 60, 103, 12), "1.- STANDARD");
    EXPECT_EQ(fixture::TextAt(h, 60, 103 + step, 12), "2.- EXTENDED");
    EXPECT_EQ(fixture::TextAt(h, 60, 103 + 2 * step, 16), "3.- PROFESSIONAL");
    EXPECT_EQ(fixture::PenAt(h, 60, 103 + step), 221);
    EXPECT_EQ(fixture::PenAt(h, 100, 103 + step), 56);
    EXPECT_EQ(h.Pixel(60 + 9, 103 + step), 0);  // paper 0 throughout
    // Shown: the display carries the palette.
    EXPECT_EQ(h.dac[3 * 56], fixture::PaletteEntry(56).r);
  }
}

TEST_F(TitleMenuTest, OnlyTheCharacterOfTheKeyChoosesTheSet) {
  struct Case {
    uint16_t key;
    int16_t set;
    int16_t kinds;
  };
  const Case cases[] = {{0x0231, 1, 7},  {0x4F31, 1, 7},    // main row and keypad 1
                        {0x0332, 2, 12}, {0x5032, 2, 12},
                        {0x0433, 3, 15}, {0x5133, 3, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Keys that do not type 1, 2 or 3 go by unnoticed first.
    h.Keys({0x0534, 0x0B30, 0x1E61, KEY_UP, KEY_ENTER, 0x00B1, c.key, KEY_ENTER});
    TitleMenu();
    EXPECT_TRUE(h.ScriptDone());
    EXPECT_EQ(field.set_choice, c.set);
    EXPECT_EQ(field.piece_kinds, c.kinds);
  }
}

TEST_F(TitleMenuTest, TheFirstZonePromptComesBackUntilTheZoneIsValid) {
  struct Case {
    const char* typed;  // into the emptied field, then Enter
    int16_t zone;       // -1: the prompt comes back
  };
  const Case cases[] = {{"7", 6},   {" 7", 6},  {"10", 9}, {"+3", 2}, {"0", -1},
                        {"11", -1}, {"-1", -1}, {"", -1},  {"a5", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    h.Key(0x0231);
    TypeZone(c.typed).Key(KEY_ENTER);
    if (c.zone < 0) TypeZone("3").Key(KEY_ENTER);  // the second prompt
    TitleMenu();
    EXPECT_TRUE(h.ScriptDone());
    EXPECT_EQ(field.zone, c.zone < 0 ? 2 : c.zone);
  }
}

TEST_F(TitleMenuTest, TheUntouchedPromptStartsInZoneOneWhetherAcceptedOrCancelled) {
  for (uint16_t end : {KEY_ENTER, KEY_ESC}) {
    SCOPED_TRACE(end);
    h.Keys({0x0231, end});
    TitleMenu();
    EXPECT_TRUE(h.ScriptDone());
    EXPECT_EQ(field.zone, 0);
  }
}

TEST_F(TitleMenuTest, ACancelledPromptKeepsItsTextAsTheZone) {
  // "7 " left with Esc keeps its blank and still gives zone 7.
  h.Key(0x0231);
  TypeZone("7").Key(KEY_ESC);
  TitleMenu();
  EXPECT_EQ(field.zone, 6);

  // "0 " left with Esc is no zone: the prompt comes back showing "0 ".
  h.Key(0x0231);
  TypeZone("0").Key(KEY_ESC);
  EXPECT_THROW(TitleMenu(), ScriptExhausted);
  EXPECT_EQ(fixture::TextAt(h, kZoneFieldX, kZoneFieldY, 2), "0 ");
  EXPECT_EQ(fixture::TextAt(h, 68, 87, 10), "FIRST ZONE");
}

TEST_F(TitleMenuTest, EveryCounterGetsItsStartValueAndTheScreenGoesDark) {
  field.score = 12345;
  field.lines = 9;
  field.blocks = 40;
  field.level = 6;
  field.sprite_set = 3;
  field.target_phase = 7;
  flow.game_over = 1;
  field.board_left = 0;
  // Carried from game to game, untouched by the menu.
  field.sound_on = 0;
  field.blink_count = 11;
  txt.line_gap = 1;
  h.Keys({0x0433, KEY_ENTER});
  TitleMenu();
  EXPECT_EQ(field.score, 0u);
  EXPECT_EQ(field.lines, 0);
  EXPECT_EQ(field.blocks, 1);
  EXPECT_EQ(field.level, 0);
  EXPECT_EQ(field.sprite_set, 8);
  EXPECT_EQ(field.target_phase, 0);
  EXPECT_EQ(flow.game_over, 0);
  EXPECT_EQ(field.board_left, 148);
  EXPECT_EQ(field.sound_on, 0);
  EXPECT_EQ(field.blink_count, 11);
  EXPECT_EQ(txt.line_gap, 1);
  EXPECT_TRUE(fixture::DacIsDark(h));
}

TEST_F(TitleMenuTest, EscSaysFarewellInTextModeAndEndsTheProgram) {
  std::vector<uint8_t> scores = h.files["BLOKZAP.SCO"];
  h.Keys({0x0534, KEY_ESC});
  try {
    TitleMenu();
    FAIL() << "TitleMenu returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text, "Thanks for playing BLOKZAP from Drumvale\nHave a nice day...\n");
  EXPECT_EQ(h.files["BLOKZAP.SCO"], scores);
}

}  // namespace
}  // namespace bz
