// The page's touch buttons as keys: each button gives the word of its key,
// several fingers hold several keys, a held button repeats as a held key
// does, and letting go of everything leaves no key held.
#include <gtest/gtest.h>

#include <vector>

#include "host/shared/bios_keyboard.h"
#include "host/shared/pc_keyboard.h"
#include "host/shared/touch_keys.h"

namespace bz {
namespace {

using Words = std::vector<uint16_t>;

class TouchKeysTest : public ::testing::Test {
 protected:
  Words Take() {
    Words words;
    while (!buffer.Empty()) words.push_back(buffer.Pop());
    return words;
  }
  BiosKeyboard buffer;
  PcKeyboard keyboard{buffer};
  TouchKeys touch{keyboard};
};

TEST_F(TouchKeysTest, EveryButtonGivesTheWordOfItsKey) {
  struct Case {
    const char* name;
    uint16_t word;
  };
  const Case cases[] = {
      {"Left", 0x4B00}, {"Right", 0x4D00}, {"Down", 0x5000}, {"Turn", 0x4800}, {"Enter", 0x1C0D},
      {"Esc", 0x011B},  {"Pause", 0x1970}, {"Sound", 0x1F73}, {"1", 0x0231},   {"2", 0x0332},
      {"3", 0x0433},    {"Y", 0x1579},     {"N", 0x316E},   {"Space", 0x3920}, {"4", 0x0534},
      {"8", 0x0938},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(touch.Button(c.name, true, 0));
    EXPECT_TRUE(touch.Button(c.name, false, 10));
    EXPECT_EQ(Take(), Words{c.word}) << c.name;
  }
  for (const char* name : {"", "left", "Up", "Keyboard", "5"}) {
    EXPECT_FALSE(touch.Button(name, true, 0)) << name;
  }
  EXPECT_EQ(Take(), Words{});
}

TEST_F(TouchKeysTest, HeldButtonsRepeatAndEachFingerLetsGoOfItsOwn) {
  keyboard.SetFastRepeat();
  touch.Button("Down", true, 0);
  keyboard.Advance(290);  // 250 ms, then 30 a second
  EXPECT_EQ(Take(), (Words{0x5000, 0x5000, 0x5000}));
  touch.Button("Down", true, 290);  // a second finger on it: no new press
  touch.Button("Turn", true, 300);  // the key pressed last takes over the repeat
  touch.Button("Turn", false, 320);
  keyboard.Advance(1000);
  EXPECT_EQ(Take(), (Words{0x4800}));
  touch.Button("Left", true, 1000);
  touch.Button("Down", false, 1010);  // not the key that repeats
  keyboard.Advance(1300);
  EXPECT_EQ(Take(), (Words{0x4B00, 0x4B00, 0x4B00}));
  touch.ReleaseAll();  // the touch was cancelled
  keyboard.Advance(5000);
  EXPECT_EQ(Take(), Words{});
  touch.Button("Left", true, 5000);  // pressed anew after it
  EXPECT_EQ(Take(), Words{0x4B00});
}

}  // namespace
}  // namespace bz
