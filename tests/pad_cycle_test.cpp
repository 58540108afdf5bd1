// A whole cycle played with a game controller alone: every key word the
// game gets is one the pad's buttons make (through the same keyboard code
// as the SDL host's pads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/high_scores.h"
#include "game/cycle.h"
#include "game/field.h"
#include "host/shared/bios_keyboard.h"
#include "host/shared/pad_keys.h"
#include "host/shared/pc_keyboard.h"
#include "support/fixture.h"
#include "support/fixture_files.h"

namespace bz {
namespace {

// The word a press of the button gives.
uint16_t Word(PadButton button) {
  BiosKeyboard buffer;
  PcKeyboard keyboard(buffer);
  PadKeys pad(keyboard);
  pad.Button(button, true, 0);
  pad.Button(button, false, 0);
  return buffer.Pop();
}

class PadCycleTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
  }
};

TEST_F(PadCycleTest, AWholeCycleWithThePadAlone) {
  const uint16_t a = Word(PadButton::kA), x = Word(PadButton::kX), start = Word(PadButton::kStart),
                 back = Word(PadButton::kBack), down = Word(PadButton::kDown),
                 left = Word(PadButton::kLeft), up = Word(PadButton::kUp);
  StartUp();
  h.After(1000).Key(a);  // leaves the high-score screen
  h.Keys({x, a});        // STANDARD; the FIRST ZONE prompt takes its 1
  h.Keys({left, up});    // a move and a turn
  for (int i = 0; i < 25; ++i) h.Key(down);  // lands at least the first piece
  h.After(200).Key(start);                   // pause
  h.After(700).Key(start);                   // go on, after the pause's flush
  h.After(600).Key(back);                    // the game ends
  h.After(3000).Key(a);                      // ends the wait after the game-over sweep
  h.Key(a);                                  // an empty name for the new record
  EXPECT_THROW(for (;;) PlayGame(), ScriptExhausted);  // the next cycle's high scores
  EXPECT_TRUE(h.ScriptDone());
  Dump("pad_cycle_next_high_scores");

  EXPECT_EQ(field.set_choice, 1);
  EXPECT_EQ(field.zone, 0);
  EXPECT_GE(field.score, 10u);
  // The record took the last row, with no name.
  EXPECT_EQ(hs.high_scores[9].score_text, std::to_string(field.score));
  EXPECT_STREQ(hs.high_scores[9].name, "");
}

}  // namespace
}  // namespace bz
