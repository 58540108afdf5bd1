// The GAME OVER picture laid into the well, its tones and the wait after it.
#include <string>
#include <vector>

#include "game/flow.h"
#include "game/game_over.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "support/field_fixture.h"

namespace bz {
namespace {

// The picture in the board's letters: 'b' is sprite 11, the background.
const char* const kGameOver =
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "000bb1bb7b7b444\n"
    "0bbb1b1b777b4bb\n"
    "000b111b7b7b44b\n"
    "0b0b1b1b7b7b4bb\n"
    "000b1b1b7b7b444\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "bebb6b6b888b222\n"
    "ebeb6b6b8bbb2b2\n"
    "ebeb6b6b88bb22b\n"
    "ebeb6b6b8bbb2b2\n"
    "bebbb6bb888b2b2\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n"
    "bbbbbbbbbbbbbbb\n";

// Eleven passes of 15 columns at 1 ms and a closing 16 ms.
constexpr uint32_t kSweepMs = 11 * (15 + 16);

class GameOverTest : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    EmptyWell();
    // A well in play: blocks, the falling piece and the target.
    BoardFromAscii(R"(
      #...............#
      #......55.......#
      #......55.......#
      #...............#
      #.............T.#
      #3.33.a.1..2..c4#
    )", 14);
  }

  // Sweeps; the wait at its end takes what the script gives it.
  void Sweep() {
    try {
      GameOverSweep();
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the sweep kept waiting";
    }
  }
};

TEST_F(GameOverTest, PaintsThePictureOverTheWholeWell) {
  field.sprite_set = 3;
  h.After(1000).Key(KEY_ENTER);
  Sweep();
  EXPECT_EQ(WellAscii(0, 19), kGameOver);
  EXPECT_EQ(ScreenAscii(0, 19), kGameOver);
  EXPECT_EQ(SetAt(1, 0), 3);
  EXPECT_EQ(SetAt(15, 19), 3);
  // Walls and floor are left as they were; nothing below the well is drawn.
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(field.board[0][row], 1);
    EXPECT_EQ(field.board[16][row], 1);
  }
  for (int col = 0; col <= 15; ++col) EXPECT_EQ(field.board[col][20], 1) << col;
  for (int x = 148; x < 148 + 17 * 9; ++x) EXPECT_EQ(h.Pixel(x, 12 + 9 * 20), 0) << x;
}

TEST_F(GameOverTest, TonesClimbInEachPassAndTheLastStaysOn) {
  h.After(1000).Key(KEY_ENTER);
  Sweep();
  // Per pass: 50..700 Hz one column a millisecond apart (column 0's 0 Hz
  // changes nothing), then the pass tone, 1000 - 300 d as a 16-bit word.
  std::vector<ToneEvent> expected;
  for (int d = 0; d <= 10; ++d) {
    uint32_t t = static_cast<uint32_t>(31 * d);
    for (int s = 1; s < 15; ++s) expected.push_back({t + static_cast<uint32_t>(s), static_cast<uint16_t>(s * 50)});
    expected.push_back({t + 15, static_cast<uint16_t>(1000 - 300 * d)});
  }
  EXPECT_EQ(h.tones, expected);
  EXPECT_EQ(expected[14].hz, 1000);
  EXPECT_EQ(expected[29].hz, 700);
  EXPECT_EQ(expected[59].hz, 100);
  EXPECT_EQ(expected[74].hz, 65336);
  EXPECT_TRUE(h.speaker_on);
  EXPECT_EQ(h.speaker_hz, 63536);
}

TEST_F(GameOverTest, SilentSweepTakesTheSameTime) {
  field.sound_on = 0;
  h.After(kSweepMs + 1).Key(KEY_ENTER);
  Sweep();
  EXPECT_TRUE(h.tones.empty());
  EXPECT_EQ(h.Ms(), kSweepMs + 1);  // the key came 1 ms after the sweep
  EXPECT_EQ(WellAscii(0, 19), kGameOver);
}

TEST_F(GameOverTest, KeyDuringTheSweepIsDroppedAndTheWaitNeedsAFreshOne) {
  h.After(100).Key(KEY_ENTER).After(500).Key(KEY_SPACE);
  Sweep();
  // ENTER was flushed when the sweep ended; SPACE came 500 ms after that.
  EXPECT_EQ(h.Ms(), kSweepMs + 500);
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_EQ(PeekKey(), 0);
}

TEST_F(GameOverTest, WithAMouseAClickDuringTheSweepEndsTheWait) {
  h.mouse_installed = true;
  ASSERT_EQ(MouseStart(0), 1);
  inp.mouse_present = 1;
  h.After(100).Click(200, 100);
  Sweep();
  EXPECT_LT(h.Ms(), kSweepMs + 5);
  EXPECT_EQ(PollInput(1), 0);
}

}  // namespace
}  // namespace bz
