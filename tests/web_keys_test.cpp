// The browser's key events as PC keys: KeyboardEvent.code names the place,
// KeyboardEvent.key the letter the layout makes; the words are the BIOS's.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "host/shared/pc_keyboard.h"
#include "host/web/web_keys.h"

namespace bz {
namespace {

struct WebKeyCase {
  std::string_view code;
  std::string_view key;
  int word;  // the BIOS word without shift keys; -1: no PC key
};

TEST(WebKeys, EventsBecomeTheWordsOfThePcKeyboard) {
  const WebKeyCase cases[] = {
      {"ArrowLeft", "ArrowLeft", 0x4B00},
      {"ArrowRight", "ArrowRight", 0x4D00},
      {"ArrowUp", "ArrowUp", 0x4800},
      {"ArrowDown", "ArrowDown", 0x5000},
      {"Enter", "Enter", 0x1C0D},
      {"NumpadEnter", "Enter", 0x1C0D},
      {"Space", " ", 0x3920},
      {"Escape", "Escape", 0x011B},
      {"Backspace", "Backspace", 0x0E08},
      {"Delete", "Delete", 0x5300},
      {"Numpad4", "ArrowLeft", 0x4B00},  // Num Lock off
      {"Digit1", "1", 0x0231},
      {"Digit0", "0", 0x0B30},
      {"Digit1", "&", 0x0231},  // a French layout: the place counts
      {"Minus", "-", 0x0C2D},
      {"F1", "F1", 0x3B00},
      {"F10", "F10", 0x4400},
      {"KeyP", "p", 0x1970},
      {"KeyP", "P", 0x1970},  // the letter's case is the shift state's business
      {"KeyZ", "y", 0x1579},  // a German layout: Y answers Yes where Z is here
      {"KeyQ", "a", 0x1E61},  // a French layout
      {"KeyS", "s", 0x1F73},
      {"KeyS", "ß", 0x1F73},  // not a letter a..z: the place counts
      {"F11", "F11", -1},     // the browser's own, as on a keyboard of 84 keys
      {"F12", "F12", -1},
      {"MetaLeft", "Meta", -1},
      {"ContextMenu", "ContextMenu", -1},
      {"", "Unidentified", -1},
  };
  for (const WebKeyCase& c : cases) {
    std::optional<PcKey> pc = PcKeyForWebKey(c.code, c.key);
    SCOPED_TRACE(std::string(c.code) + " / " + std::string(c.key));
    if (c.word < 0) {
      EXPECT_FALSE(pc.has_value());
      continue;
    }
    ASSERT_TRUE(pc.has_value());
    std::optional<uint16_t> word = BiosKeyWord(pc->scan, pc->grey, KeyShiftState{});
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(*word, c.word);
  }
}

TEST(WebKeys, CodeNamesAreReadWholeOrNotAtAll) {
  EXPECT_EQ(UsageForKeyCode("KeyA"), 0x04);
  EXPECT_EQ(UsageForKeyCode("KeyZ"), 0x1D);
  EXPECT_EQ(UsageForKeyCode("Digit9"), 0x26);
  EXPECT_EQ(UsageForKeyCode("Numpad0"), 0x62);
  EXPECT_EQ(UsageForKeyCode("F12"), 0x45);
  EXPECT_EQ(UsageForKeyCode("F13"), 0x68);
  EXPECT_EQ(UsageForKeyCode("F24"), 0x73);
  EXPECT_EQ(UsageForKeyCode("ShiftRight"), 0xE5);
  for (std::string_view bad : {"Key", "KeyAB", "Keya", "Digit", "Digit10", "F", "F0", "F25", "F1a",
                               "Numpad", "NumpadX", "enter", "Enter ", "ArrowLeftX"}) {
    EXPECT_FALSE(UsageForKeyCode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace bz
