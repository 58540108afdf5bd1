// A game controller as keys: each button and direction gives the key word
// of its key, held directions repeat as held keys do, and a pad that goes
// away lets go of everything.
#include <gtest/gtest.h>

#include <vector>

#include "host/shared/bios_keyboard.h"
#include "host/shared/pad_keys.h"
#include "host/shared/pc_keyboard.h"

namespace bz {
namespace {

using Words = std::vector<uint16_t>;

class PadKeysTest : public ::testing::Test {
 protected:
  Words Take() {
    Words words;
    while (!buffer.Empty()) words.push_back(buffer.Pop());
    return words;
  }
  BiosKeyboard buffer;
  PcKeyboard keyboard{buffer};
  PadKeys pad{keyboard};
};

TEST_F(PadKeysTest, EveryButtonGivesTheWordOfItsKey) {
  struct Case {
    PadButton button;
    uint16_t word;
  };
  const Case cases[] = {
      {PadButton::kA, 0x1C0D},     {PadButton::kX, 0x0231},    {PadButton::kY, 0x0332},
      {PadButton::kB, 0x0433},     {PadButton::kStart, 0x1970}, {PadButton::kBack, 0x011B},
      {PadButton::kUp, 0x4800},    {PadButton::kDown, 0x5000}, {PadButton::kLeft, 0x4B00},
      {PadButton::kRight, 0x4D00},
  };
  for (const Case& c : cases) {
    pad.Button(c.button, true, 0);
    pad.Button(c.button, false, 10);
    EXPECT_EQ(Take(), Words{c.word}) << static_cast<int>(c.button);
  }
}

TEST_F(PadKeysTest, TheStickPressesPastHalfWayAndLetsGoBelowAThird) {
  pad.Axis(PadAxis::kLeftX, 16383, 0);
  EXPECT_EQ(Take(), Words{});
  pad.Axis(PadAxis::kLeftX, 16384, 0);
  EXPECT_EQ(Take(), Words{0x4D00});
  pad.Axis(PadAxis::kLeftX, 11000, 0);  // still held: no new press on the way back
  pad.Axis(PadAxis::kLeftX, 20000, 0);
  EXPECT_EQ(Take(), Words{});
  pad.Axis(PadAxis::kLeftX, 10922, 0);  // let go
  pad.Axis(PadAxis::kLeftX, 16384, 0);
  EXPECT_EQ(Take(), Words{0x4D00});
  pad.Axis(PadAxis::kLeftX, -32768, 0);  // across: right up, then left down
  pad.Axis(PadAxis::kLeftY, -20000, 0);
  pad.Axis(PadAxis::kLeftY, 32767, 0);
  EXPECT_EQ(Take(), (Words{0x4B00, 0x4800, 0x5000}));
}

TEST_F(PadKeysTest, HeldDirectionsRepeatAsTheKeyboardsKeysDo) {
  // The same key held on the keyboard, for comparison.
  BiosKeyboard other_buffer;
  PcKeyboard other{other_buffer};
  for (bool fast : {false, true}) {
    if (fast) {
      keyboard.SetFastRepeat();
      other.SetFastRepeat();
    }
    pad.Button(PadButton::kLeft, true, 1000);
    other.KeyDown(0x4B, true, 1000);
    int words = 0, other_words = 0;
    for (uint32_t ms = 1000; ms <= 2000; ms += 5) {
      keyboard.Advance(ms);
      other.Advance(ms);
      words += static_cast<int>(Take().size());
      while (!other_buffer.Empty()) other_buffer.Pop(), ++other_words;
    }
    pad.Button(PadButton::kLeft, false, 2000);
    other.KeyUp(0x4B, true);
    EXPECT_EQ(words, other_words);
    EXPECT_EQ(words, fast ? 1 + 23 : 1 + 6);  // a second: the first word, then the repeats
  }
}

TEST_F(PadKeysTest, AKeyHeldByTheDpadAndTheStickIsLetGoOfWithTheLastAndAllAtUnplugging) {
  pad.Button(PadButton::kDown, true, 0);
  pad.Axis(PadAxis::kLeftY, 30000, 0);  // down again: no second press
  pad.Button(PadButton::kDown, false, 0);
  keyboard.Advance(550);  // the stick still holds it: it repeats (after 500 ms)
  EXPECT_EQ(Take(), (Words{0x5000, 0x5000}));
  pad.Axis(PadAxis::kLeftY, 0, 550);
  keyboard.Advance(2000);
  EXPECT_EQ(Take(), Words{});

  pad.Button(PadButton::kA, true, 3000);
  pad.Axis(PadAxis::kLeftX, -30000, 3000);
  pad.ReleaseAll();
  keyboard.Advance(9000);
  EXPECT_EQ(Take(), (Words{0x1C0D, 0x4B00}));  // and no repeat after
  pad.Axis(PadAxis::kLeftX, -30000, 9000);      // pressed anew after the release
  EXPECT_EQ(Take(), Words{0x4B00});
}

}  // namespace
}  // namespace bz
