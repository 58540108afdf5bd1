// The title strokes and the game backdrop.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "gfx/backdrop.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "support/fixture.h"

namespace bz {
namespace {

using Bytes = std::vector<uint8_t>;
using Points = std::set<std::pair<int, int>>;

struct Stroke {
  int16_t x1, y1, x2, y2;
  uint16_t style;
};

Bytes Sqc(std::initializer_list<Stroke> strokes) {
  Bytes b;
  for (const Stroke& s : strokes) {
    for (uint16_t w : {static_cast<uint16_t>(s.x1), static_cast<uint16_t>(s.y1),
                       static_cast<uint16_t>(s.x2), static_cast<uint16_t>(s.y2), s.style}) {
      b.push_back(static_cast<uint8_t>(w));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return b;
}

class BackdropTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    InitGraphics();
  }
  void Clear() { std::memset(h.screen, 0, sizeof h.screen); }
  Points PixelsOf(int colour) const {
    Points p;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (h.Pixel(x, y) == colour) p.insert({x, y});
    return p;
  }
  // The pixels a line lights on its own, drawn on a clear screen.
  Points LineAlone(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    std::vector<uint8_t> keep(h.screen, h.screen + 64000);
    uint8_t colour = CurrentViewport().colour;
    Clear();
    CurrentViewport().colour = 1;
    DrawLine(x1, y1, x2, y2);
    Points p = PixelsOf(1);
    std::memcpy(h.screen, keep.data(), 64000);
    CurrentViewport().colour = colour;
    return p;
  }
};

TEST_F(BackdropTest, EachStyleDrawsItsTwoLines) {
  struct Case {
    uint16_t style;
    int c1, ax1, ay1, ax2, ay2;  // first line
    int c2, bx1, by1, bx2, by2;  // second line
  };
  // The record (50, 40, 80, 60) replayed with offset (0, -70).
  const Case cases[] = {
      {4, 47, 50, 110, 80, 130, 37, 50, 111, 80, 131},
      {0x0104, 47, 50, 110, 80, 130, 37, 50, 111, 80, 131},  // only the low byte counts
      {44, 57, 45, 114, 75, 134, 56, 45, 115, 76, 135},
      {54, 71, 50, 110, 80, 130, 61, 49, 111, 79, 131},
      {184, 33, 50, 110, 80, 130, 32, 50, 111, 80, 131},
  };
  for (const Case& c : cases) {
    Clear();
    h.PutFile("TITLE.SQC", Sqc({{50, 40, 80, 60, c.style}}));
    PlayTitleLines(0, -70, 0);
    Points first = LineAlone(c.ax1, c.ay1, c.ax2, c.ay2);
    Points second = LineAlone(c.bx1, c.by1, c.bx2, c.by2);
    for (const auto& pt : second) first.erase(pt);  // the second line is drawn over the first
    EXPECT_EQ(PixelsOf(c.c1), first) << "style " << c.style;
    EXPECT_EQ(PixelsOf(c.c2), second) << "style " << c.style;
    EXPECT_EQ(PixelsOf(0).size(), 64000 - first.size() - second.size()) << "style " << c.style;
  }
}

TEST_F(BackdropTest, TheStatedRecordAndUnknownStyles) {
  h.PutFile("TITLE.SQC", Sqc({{10, 10, 20, 10, 4}, {10, 10, 20, 10, 5}, {0, 0, 300, 100, 0}}));
  PlayTitleLines(0, -70, 0);
  Points row80, row81;
  for (int x = 10; x <= 20; ++x) row80.insert({x, 80}), row81.insert({x, 81});
  EXPECT_EQ(PixelsOf(47), row80);
  EXPECT_EQ(PixelsOf(37), row81);
  EXPECT_EQ(PixelsOf(0).size(), 64000u - 22u);
  EXPECT_EQ(CurrentViewport().colour, 255);  // left by the pass that met the end
}

TEST_F(BackdropTest, NRecordsWaitNPlusOneTimes) {
  struct Case {
    Bytes file;
    uint32_t waits;
  };
  Bytes cut = Sqc({{1, 1, 5, 1, 4}});
  cut.resize(cut.size() + 6, 0);  // a record cut short draws nothing but still waits
  const Case cases[] = {
      {{}, 1},
      {Sqc({{1, 1, 5, 1, 4}}), 2},
      {Sqc({{1, 1, 5, 1, 4}, {1, 1, 5, 1, 5}, {1, 1, 5, 1, 184}}), 4},
      {cut, 2},
  };
  for (const Case& c : cases) {
    h.PutFile("TITLE.SQC", c.file);
    uint32_t start = h.Ms();
    PlayTitleLines(0, 0, 3);
    EXPECT_EQ(h.Ms() - start, 3 * c.waits) << c.file.size() << " bytes";
  }
  EXPECT_EQ(PixelsOf(0).size(), 64000u - 10u);  // only the whole records drew
}

TEST_F(BackdropTest, StrokesAreClippedToTheCurrentViewport) {
  h.PutFile("TITLE.SQC", Sqc({{-40, -30, 160, 70, 184}}));
  SetViewport(1, 0, 0, 319, 123, 0, 0, 15, 0);
  gfx.cur_viewport = 1;
  PlayTitleLines(0, 0, 0);
  Points lit = PixelsOf(33);
  Points both = PixelsOf(32);
  lit.insert(both.begin(), both.end());
  ASSERT_FALSE(lit.empty());
  for (const auto& [x, y] : lit) EXPECT_TRUE(x >= 0 && y >= 0);
  bool reaches_top = false;
  for (const auto& pt : lit) reaches_top |= pt.second == 0;
  EXPECT_TRUE(reaches_top);
  EXPECT_TRUE(lit.count({160, 70}));
}

TEST_F(BackdropTest, AMissingSequenceIsFatal) {
  try {
    PlayTitleLines(110, 50, 0);
    FAIL() << "no fatal exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nReading file TITLE.SQC\nProgram aborted");
}

// Random numbers that make a backdrop line fall wholly off the screen: the
// first line of a pair from (220, -100) to (420, 0), the second from
// (100, -100) to (-100, 0).
void PushHiddenPair(std::deque<uint16_t>& r) {
  for (uint16_t v : {0, 0, 32767, 0, 32767}) r.push_back(v);
  for (uint16_t v : {0, 0, 0, 0, 0}) r.push_back(v);
}

TEST_F(BackdropTest, RandomLinesTakeColourThenEndYEndXStartYStartX) {
  h.PutFile("TITLE.SQC", {});
  auto& r = h.random_script;
  for (uint16_t v : {0, 0, 32767, 0, 32767}) r.push_back(v);  // hidden
  // C = 176 + 18521 * 23 / 32767 = 189 (no box uses it); end Y = 40;
  // end X = 150 - 100; start Y = 50 - 100; start X = 20 + 100.
  for (uint16_t v : {18521, 6554, 15360, 8192, 2048}) r.push_back(v);
  for (int i = 1; i < 200; ++i) PushHiddenPair(r);
  DrawBackdrop();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(h.random_calls, 2000);
  Points want = LineAlone(120, -50, 50, 40);
  Points got = PixelsOf(189);
  EXPECT_EQ(got, want);
  // Nothing else of the lines shows above the bar outside the boxes.
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 90; ++x)
      if (!want.count({x, y})) {
        ASSERT_EQ(h.Pixel(x, y), 0) << x << "," << y;
      }
}

TEST_F(BackdropTest, BuildsTheGameScreenInItsOrder) {
  // A stroke over the next-piece box, moved 110 left and 50 up.
  h.PutFile("TITLE.SQC", Sqc({{200, 60, 260, 60, 4}}));
  Bytes apple(51 * 61, 0);
  apple[0] = 250;
  gfx.applepic = Picture{apple.data(), static_cast<uint32_t>(apple.size())};
  DrawBackdrop();
  Dump("backdrop_plain");

  EXPECT_EQ(gfx.cur_viewport, 0);
  const Viewport& v1 = gfx.viewports[1];
  EXPECT_EQ(v1.left, 0);
  EXPECT_EQ(v1.right, 319);
  EXPECT_EQ(v1.top, 0);
  EXPECT_EQ(v1.bottom, 123);
  EXPECT_EQ(h.fast_repeat_calls, 1);

  // The random lines never reach the bar: every bar pixel outside the well
  // frame and the apple is its ramp colour.
  for (int i = 0; i < 76; ++i) {
    int c = i <= 18 ? 37 + i : i <= 37 ? 98 - i : i <= 56 ? 23 + i : 112 - i;
    for (int x = 0; x < 320; ++x) {
      int y = 124 + i;
      if (x >= 150 && x <= 298 && y <= 197) continue;
      if (x == 30 && y == 131) continue;
      ASSERT_EQ(h.Pixel(x, y), c) << x << "," << y;
    }
  }
  EXPECT_EQ(h.Pixel(30, 131), 250);  // the apple sits on the bar
  // Some random lines show above the bar (colours 176..199).
  int line_pixels = 0;
  for (int y = 0; y < 61; ++y)
    for (int x = 0; x < 90; ++x) line_pixels += h.Pixel(x, y) >= 176 && h.Pixel(x, y) <= 199;
  EXPECT_GT(line_pixels, 100);
  // The boxes cover the lines.
  EXPECT_EQ(h.Pixel(0, 61), 178);
  EXPECT_EQ(h.Pixel(65, 90), 8);
  EXPECT_EQ(h.Pixel(90, 7), 152);
  EXPECT_EQ(h.Pixel(100, 40), 0);
  EXPECT_EQ(h.Pixel(150, 0), 224);
  EXPECT_EQ(h.Pixel(154, 100), 228);
  for (int y = 5; y <= 192; ++y)
    for (int x = 155; x <= 293; ++x) ASSERT_EQ(h.Pixel(x, y), 0) << x << "," << y;
  // And the title covers the boxes.
  EXPECT_EQ(h.Pixel(90, 10), 47);
  EXPECT_EQ(h.Pixel(120, 10), 47);
  EXPECT_EQ(h.Pixel(120, 11), 37);
  EXPECT_EQ(h.Pixel(150, 11), 37);
}

}  // namespace
}  // namespace bz
