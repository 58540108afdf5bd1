// The shared platform pieces: the BIOS key buffer, the mouse driver, the
// DOS-style file reads and the tone filter.
#include <gtest/gtest.h>

#include "host/shared/bios_keyboard.h"
#include "host/shared/mouse_driver.h"
#include "platform/dos.h"
#include "support/fixture.h"

namespace bz {
namespace {

TEST(BiosKeyboard, HoldsFifteenWordsAndReportsCtrlBreakAsFFFF) {
  BiosKeyboard kb;
  EXPECT_EQ(kb.Peek(), 0);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.Push(static_cast<uint16_t>(0x1E61 + i)));
  EXPECT_FALSE(kb.Push(0x3920));  // the sixteenth is lost
  EXPECT_EQ(kb.Pop(), 0x1E61);
  EXPECT_TRUE(kb.Push(0));
  for (int i = 1; i < 15; ++i) kb.Pop();
  EXPECT_EQ(kb.Peek(), 0xFFFF);
  EXPECT_EQ(kb.Pop(), 0);
  EXPECT_TRUE(kb.Empty());
}

TEST(MouseDriver, CountsPressesWithThePositionOfTheLast) {
  MouseDriver m;
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(ax, 0xFFFF);
  EXPECT_FALSE(m.PointerVisible());
  m.Move(100, 50);
  m.Press(0);
  m.Release(0);
  m.Move(639, 199);
  m.Press(0);
  ax = 5, bx = 0;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(bx, 2);
  EXPECT_EQ(cx, 639);
  EXPECT_EQ(dx, 199);
  ax = 5, bx = 0;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(bx, 0);  // the count was consumed
  ax = 6, bx = 0;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(bx, 1);
  EXPECT_EQ(cx, 100);
  ax = 3;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(bx, 1);  // left still held
  ax = 1;
  m.Call(ax, bx, cx, dx);
  EXPECT_TRUE(m.PointerVisible());
  ax = 2;
  m.Call(ax, bx, cx, dx);
  ax = 2;
  m.Call(ax, bx, cx, dx);
  ax = 1;
  m.Call(ax, bx, cx, dx);
  EXPECT_FALSE(m.PointerVisible());  // two hides need two shows
  // Function 4 puts the pointer somewhere, held to the driver's range.
  ax = 4, cx = 700, dx = 20;
  m.Call(ax, bx, cx, dx);
  EXPECT_EQ(m.x(), 639);
  EXPECT_EQ(m.y(), 20);
}

class DosFileTest : public GameTest {};

TEST_F(DosFileTest, WordsAndBytesGiveEndValuesPastTheEnd) {
  h.PutFile("A.BIN", {0x34, 0x12, 0x07});
  auto f = OpenRead("a.bin");  // found whatever the case
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ReadWord(), 0x1234);
  EXPECT_FALSE(f->AtEnd());
  EXPECT_EQ(f->ReadWord(), 0xFFFF);  // one byte left is no whole word
  EXPECT_TRUE(f->AtEnd());
  EXPECT_EQ(f->ReadByte(), -1);
  EXPECT_EQ(OpenRead("MISSING.DAT"), nullptr);
}

TEST_F(DosFileTest, ReadTextStopsAtTheLimitOrAfterANewline) {
  h.PutFile("T.TXT", {'A', 'B', 'C', '\n', 'D', 'E'});
  auto f = OpenRead("T.TXT");
  char buf[8];
  EXPECT_STREQ(f->ReadText(buf, 3), "AB");
  EXPECT_STREQ(f->ReadText(buf, 8), "C\n");
  EXPECT_STREQ(f->ReadText(buf, 8), "DE");
  EXPECT_TRUE(f->AtEnd());
  buf[0] = 'X';
  f->ReadText(buf, 0);  // no room at all: nothing stored
  EXPECT_EQ(buf[0], 'X');
}

TEST_F(DosFileTest, AWriteThatFailsLeavesTheOldFileWhole) {
  h.PutFile("S.DAT", {1, 2, 3});
  h.fail_finish = true;
  auto f = OpenWrite("S.DAT");
  f->WriteWord(0xBEEF);
  EXPECT_FALSE(f->Close());
  EXPECT_EQ(h.files["S.DAT"], (std::vector<uint8_t>{1, 2, 3}));
  h.fail_finish = false;
  {
    auto g = OpenWrite("S.DAT");
    g->WriteWord(0xBEEF);
  }  // dropped without Close: abandoned
  EXPECT_EQ(h.files["S.DAT"], (std::vector<uint8_t>{1, 2, 3}));
  auto k = OpenWrite("S.DAT");
  k->WriteWord(0xBEEF);
  EXPECT_TRUE(k->Close());
  EXPECT_EQ(h.files["S.DAT"], (std::vector<uint8_t>{0xEF, 0xBE}));
}

TEST_F(DosFileTest, TonesOf18HzAndLessChangeNothing) {
  ToneOn(440);
  ToneOn(18);
  ToneOn(0);
  ToneOff();
  ASSERT_EQ(h.tones.size(), 2u);
  EXPECT_EQ(h.tones[0].hz, 440);
  EXPECT_EQ(h.tones[1].hz, 0);
}

}  // namespace
}  // namespace bz
