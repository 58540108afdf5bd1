// The keyboard as the BIOS makes it: key words by shift state, typematic
// repeat by time, Ctrl-Break.
#include <gtest/gtest.h>

#include <vector>

#include "host/shared/pc_keyboard.h"

namespace bz {
namespace {

// The expected word is an int, wider than the 16-bit words, so that -1 (nothing stored) stays
// apart from 0x0000, which Ctrl-Break really stores.
struct WordCase {
  const char* what;
  uint8_t scan;
  bool grey;
  KeyShiftState state;
  int word;  // -1: no word stored
};

// The flags go by position: Shift, Ctrl, Alt, Caps Lock, Num Lock. A change to that order in
// KeyShiftState must be followed here.
constexpr KeyShiftState kPlain{};
constexpr KeyShiftState kShift{true, false, false, false, false};
constexpr KeyShiftState kCtrl{false, true, false, false, false};
constexpr KeyShiftState kAlt{false, false, true, false, false};
constexpr KeyShiftState kCtrlAlt{false, true, true, false, false};
constexpr KeyShiftState kCaps{false, false, false, true, false};
constexpr KeyShiftState kCapsShift{true, false, false, true, false};
constexpr KeyShiftState kNum{false, false, false, false, true};
constexpr KeyShiftState kNumShift{true, false, false, false, true};

// Most words are the scan code in the high byte and the character in the low one: p is key 0x19
// and character 0x70, so 0x1970. Some combinations have a code of their own instead, such as
// Ctrl-Left (0x7300) and Alt-1 (0x7800). The grey flag separates keys that share a scan code: 0x4B
// is the arrow when grey, otherwise keypad 4, which heeds Shift and Num Lock.
TEST(BiosKeyWord, GivesTheWordsTheScreensCompare) {
  const WordCase cases[] = {
      {"Esc", 0x01, false, kPlain, 0x011B},
      {"Enter", 0x1C, false, kPlain, 0x1C0D},
      {"keypad Enter", 0x1C, true, kPlain, 0x1C0D},
      {"Space", 0x39, false, kPlain, 0x3920},
      {"Backspace", 0x0E, false, kPlain, 0x0E08},
      {"grey Up", 0x48, true, kPlain, 0x4800},
      {"grey Down", 0x50, true, kPlain, 0x5000},
      {"grey Left", 0x4B, true, kPlain, 0x4B00},
      {"grey Right", 0x4D, true, kPlain, 0x4D00},
      {"grey Home", 0x47, true, kPlain, 0x4700},
      {"grey End", 0x4F, true, kPlain, 0x4F00},
      {"grey Insert", 0x52, true, kPlain, 0x5200},
      {"grey Delete", 0x53, true, kPlain, 0x5300},
      {"grey Left ignores Num Lock", 0x4B, true, kNum, 0x4B00},
      {"grey Left ignores Shift", 0x4B, true, kShift, 0x4B00},
      {"keypad 4 without Num Lock", 0x4B, false, kPlain, 0x4B00},
      {"keypad 4 with Num Lock", 0x4B, false, kNum, 0x4B34},
      {"keypad 4 with Shift", 0x4B, false, kShift, 0x4B34},
      {"keypad 4 with Num Lock and Shift", 0x4B, false, kNumShift, 0x4B00},
      {"keypad 5 without Num Lock", 0x4C, false, kPlain, -1},
      {"Ctrl-Left", 0x4B, true, kCtrl, 0x7300},
      {"Ctrl-Right", 0x4D, true, kCtrl, 0x7400},
      {"Ctrl-C", 0x2E, false, kCtrl, 0x2E03},
      {"p", 0x19, false, kPlain, 0x1970},
      {"P", 0x19, false, kShift, 0x1950},
      {"P by Caps Lock", 0x19, false, kCaps, 0x1950},
      {"p by Caps Lock and Shift", 0x19, false, kCapsShift, 0x1970},
      {"Ctrl-P", 0x19, false, kCtrl, 0x1910},
      {"s", 0x1F, false, kPlain, 0x1F73},
      {"S", 0x1F, false, kShift, 0x1F53},
      {"Alt-S", 0x1F, false, kAlt, 0x1F00},
      {"Ctrl-Alt-S is Alt-S", 0x1F, false, kCtrlAlt, 0x1F00},
      {"y", 0x15, false, kPlain, 0x1579},
      {"N", 0x31, false, kShift, 0x314E},
      {"1", 0x02, false, kPlain, 0x0231},
      {"2", 0x03, false, kPlain, 0x0332},
      {"3", 0x04, false, kPlain, 0x0433},
      {"digits ignore Caps Lock", 0x02, false, kCaps, 0x0231},
      {"!", 0x02, false, kShift, 0x0221},
      {"Ctrl-1", 0x02, false, kCtrl, -1},
      {"Ctrl-2", 0x03, false, kCtrl, 0x0300},
      {"Alt-1", 0x02, false, kAlt, 0x7800},
      {"F1", 0x3B, false, kPlain, 0x3B00},
      {"Shift-F10", 0x44, false, kShift, 0x5D00},
      {"keypad /", 0x35, true, kPlain, 0x352F},
      {"Shift alone", 0x2A, false, kShift, -1},
      {"right Ctrl alone", 0x1D, true, kCtrl, -1},
      {"Ctrl-Break", 0x46, true, kCtrl, 0x0000},
      {"Ctrl-Scroll Lock is Break too", 0x46, false, kCtrl, 0x0000},
      {"Pause alone", 0x46, true, kPlain, -1},
      {"grey copy of a letter", 0x19, true, kPlain, -1},
      {"F11 (not on the 84-key keyboard)", 0x57, false, kPlain, -1},
      {"scan code beyond the keyboard", 0x7F, false, kPlain, -1},
  };
  for (const WordCase& c : cases) {
    std::optional<uint16_t> w = BiosKeyWord(c.scan, c.grey, c.state);
    EXPECT_EQ(w ? *w : -1, c.word) << c.what;
  }
}

class PcKeyboardTest : public ::testing::Test {
 protected:
  // Empties the buffer, so the next call sees only words stored since. The loop asks Empty()
  // because a popped zero can be a real word.
  std::vector<uint16_t> Drain() {
    std::vector<uint16_t> words;
    while (!buffer.Empty()) words.push_back(buffer.Pop());
    return words;
  }
  // Must stay declared before kb, which is built on it and stores its words there.
  BiosKeyboard buffer;
  PcKeyboard kb{buffer};
};

using Words = std::vector<uint16_t>;

TEST_F(PcKeyboardTest, ShiftKeysChangeTheWordsOfTheKeysAfterThem) {
  kb.KeyDown(scan::kLeftShift, false, 0);
  kb.KeyDown(0x19, false, 0);
  kb.KeyUp(0x19, false);
  kb.KeyUp(scan::kLeftShift, false);
  kb.KeyDown(0x19, false, 0);
  kb.KeyUp(0x19, false);
  // Both Ctrl keys have one scan code and differ only in the grey flag, so each must be tracked by
  // itself for the release below to leave Ctrl on.
  kb.KeyDown(scan::kLeftCtrl, true, 0);  // the right Ctrl
  kb.KeyDown(0x4B, true, 0);
  kb.KeyUp(0x4B, true);
  kb.KeyDown(scan::kLeftCtrl, false, 0);  // both Ctrl keys held
  kb.KeyUp(scan::kLeftCtrl, true);        // one let go: still Ctrl
  kb.KeyDown(0x4D, true, 0);
  kb.KeyUp(0x4D, true);
  kb.KeyUp(scan::kLeftCtrl, false);
  // Caps Lock acts on the press: it is not let go before the S, which already comes out as a
  // capital.
  kb.KeyDown(scan::kCapsLock, false, 0);
  kb.KeyDown(0x1F, false, 0);
  EXPECT_EQ(Drain(), (Words{0x1950, 0x1970, 0x7300, 0x7400, 0x1F53}));
}

TEST_F(PcKeyboardTest, HeldKeysRepeatAtTheBiosPaceThenAtTheFastPace) {
  kb.KeyDown(0x4B, true, 1000);
  // One millisecond short of the 500 ms delay, so only the word of the press itself is there.
  kb.Advance(1499);
  EXPECT_EQ(Drain(), (Words{0x4B00}));
  kb.Advance(1500);  // half a second: the first repeat
  kb.Advance(1500 + 91);
  EXPECT_EQ(Drain().size(), 1u);
  kb.Advance(1500 + 92);  // 10.9 a second: 91.7 ms apart
  EXPECT_EQ(Drain().size(), 1u);
  kb.KeyUp(0x4B, true);

  kb.SetFastRepeat();
  kb.KeyDown(0x50, true, 5000);
  kb.Advance(5249);
  EXPECT_EQ(Drain().size(), 1u);
  // The fast pace waits 250 ms, then repeats about every 33.3 ms. The fraction has to be carried:
  // steps rounded up to 34 ms would put the fourth repeat at 5352, too late for this call.
  kb.Advance(5350);  // repeats at 5250, 5284, 5317 and 5350
  EXPECT_EQ(Drain(), (Words{0x5000, 0x5000, 0x5000, 0x5000}));
  kb.KeyUp(0x50, true);
  kb.Advance(9000);
  EXPECT_TRUE(buffer.Empty());
  EXPECT_FALSE(kb.NextRepeatMs());
}

TEST_F(PcKeyboardTest, OnlyTheKeyPressedLastRepeats) {
  kb.SetFastRepeat();
  kb.KeyDown(0x4B, true, 0);
  kb.KeyDown(0x50, true, 100);  // Down takes over from Left
  // Down's delay runs from its own press: 100 + 250 = 350. Left would have repeated at 250, and
  // its word would show between the two of Down.
  kb.Advance(350);
  EXPECT_EQ(Drain(), (Words{0x4B00, 0x5000, 0x5000}));
  kb.KeyUp(0x50, true);  // Left is still held, but repeats no more
  kb.Advance(2000);
  EXPECT_TRUE(buffer.Empty());
  kb.KeyUp(0x4B, true);

  kb.KeyDown(0x4B, true, 3000);
  kb.KeyDown(scan::kLeftShift, false, 3100);  // a shift key takes over too
  kb.Advance(4000);
  EXPECT_EQ(Drain(), (Words{0x4B00}));
}

TEST_F(PcKeyboardTest, AKeyHeldWhileNobodyLooksFillsTheBufferOnceWithoutABacklog) {
  kb.SetFastRepeat();
  kb.KeyDown(0x48, true, 0);
  // A single call covers a minute of repeats. The buffer takes what it can hold and the rest are
  // lost.
  kb.Advance(60'000);
  EXPECT_EQ(Drain().size(), static_cast<size_t>(BiosKeyboard::kCapacity));
  // The same time again gives nothing, even with room in the buffer: repeats that found it full
  // are not kept for later.
  kb.Advance(60'000);
  EXPECT_TRUE(buffer.Empty());
  kb.Advance(60'034);
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(PcKeyboardTest, RepeatTimesFollowTheClockAcrossItsWrap) {
  kb.KeyDown(0x39, false, 0xFFFFFF00u);
  // The press is 256 ms before the 32-bit clock wraps, so the repeat falls due at 500 - 256 = 244
  // (0xF4), a smaller number than the press time.
  kb.Advance(0x000000F3u);  // 499 ms later
  EXPECT_EQ(Drain().size(), 1u);
  kb.Advance(0x000000F4u);  // 500 ms
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(PcKeyboardTest, CtrlBreakEmptiesTheBufferAndLeavesTheWordZero) {
  // Two ordinary words wait in the buffer, for Break to throw away.
  kb.KeyDown(0x1E, false, 0);
  kb.KeyDown(0x30, false, 0);
  EXPECT_FALSE(kb.TakeBreak());
  kb.KeyDown(scan::kLeftCtrl, false, 0);
  kb.KeyDown(scan::kScrollLock, true, 0);
  EXPECT_TRUE(kb.TakeBreak());
  // Taking the break clears it, so one press is reported once.
  EXPECT_FALSE(kb.TakeBreak());
  kb.Advance(5000);  // Break does not repeat
  // Peek gives 0 for an empty buffer, so a stored zero word shows as 0xFFFF; Pop still returns the
  // zero itself.
  EXPECT_EQ(buffer.Peek(), 0xFFFF);
  EXPECT_EQ(Drain(), (Words{0x0000}));
}

TEST_F(PcKeyboardTest, ReleaseAllForgetsShiftKeysAndTheRepeat) {
  kb.KeyDown(scan::kLeftShift, false, 0);
  kb.KeyDown(0x4B, true, 0);
  kb.ReleaseAll();  // the window lost the keyboard with both held
  kb.Advance(5000);
  // The small s (0x1F73) proves that Shift was forgotten; were it still held, the word would be
  // 0x1F53.
  kb.KeyDown(0x1F, false, 6000);
  EXPECT_EQ(Drain(), (Words{0x4B00, 0x1F73}));
}

// A phone's keyboard gives characters, not keys: each is typed on the key
// that makes it, so the word carries that very character.
TEST_F(PcKeyboardTest, TypedCharactersGiveTheirOwnWordsWhateverTheLocksAndShiftKeys) {
  // With Caps Lock on, the bare A key would give a capital, so Type has to make up for the lock to
  // deliver a small a.
  for (bool caps : {false, true}) {
    kb.SetLocks(caps, false);
    for (int c = 0x20; c <= 0x7E; ++c) {
      ASSERT_TRUE(kb.Type(static_cast<char>(c), 0)) << c;
      const Words words = Drain();
      ASSERT_EQ(words.size(), 1u) << c;
      // Only the low byte is compared, since the high byte depends on the key that makes the
      // character.
      EXPECT_EQ(words[0] & 0xFF, c) << "caps " << caps << ", " << static_cast<char>(c);
    }
  }
  // The loop ends with Caps Lock on. Left so, the Shift-P further down would give 0x1970 instead
  // of 0x1950.
  kb.SetLocks(false, false);
  // The keypad's characters come from the main keys: no keypad words.
  for (char c : {'7', '*', '-', '+', '.'}) kb.Type(c, 0);
  EXPECT_EQ(Drain(), (Words{0x0837, 0x092A, 0x0C2D, 0x0D2B, 0x342E}));
  // Control characters type their keys; a shift key held stays held.
  kb.KeyDown(scan::kLeftShift, false, 0);
  for (char c : {'\b', '\t', '\r', '\n', '\x1B', 'a'}) EXPECT_TRUE(kb.Type(c, 0));
  kb.KeyDown(0x19, false, 0);
  // The a stays small (0x1E61) although Shift is down, and the P after it is a capital, so typing
  // set Shift aside only for that character.
  EXPECT_EQ(Drain(), (Words{0x0E08, 0x0F09, 0x1C0D, 0x1C0D, 0x011B, 0x1E61, 0x1950}));
  // What no key types.
  for (char c : {'\0', '\x7F', '\x01', static_cast<char>(0xE9)}) EXPECT_FALSE(kb.Type(c, 0));
  EXPECT_EQ(Drain(), Words{});
}

TEST_F(PcKeyboardTest, ATypedCharacterEndsTheRepeatOfAHeldKey) {
  kb.KeyDown(0x50, true, 0);
  // Typed at 100 ms, before the held key's first repeat is due at 500. The x has no repeat of its
  // own either.
  kb.Type('x', 100);
  kb.Advance(2000);
  EXPECT_EQ(Drain(), (Words{0x5000, 0x2D78}));
}

}  // namespace
}  // namespace bz
