// Viewports, the clipped pixel and line, the unclipped runs and rectangles,
// the frame box and the gradient bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "gfx/primitives.h"
#include "support/fixture.h"

namespace bz {
namespace {

using Points = std::set<std::pair<int, int>>;

class PrimitivesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    InitGraphics();
  }
  // Every pixel that is not colour 0.
  Points Lit() const {
    // A pixel drawn in colour 0 can't be seen here, so the tests that use this draw in other
    // colours.
    Points p;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (h.Pixel(x, y) != 0) p.insert({x, y});
    return p;
  }
  void Clear() { std::memset(h.screen, 0, sizeof h.screen); }
};

TEST_F(PrimitivesTest, InitGraphicsSetsWindowsViewportsAndTheMode) {
  EXPECT_TRUE(h.graphics_mode);
  for (const TextWindow& w : gfx.textwindows) {
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.right, 40);
    EXPECT_EQ(w.bottom, 25);
    EXPECT_EQ(w.foreground, 0);
    EXPECT_EQ(w.cursor_column, 1);
    EXPECT_EQ(w.cursor_row, 1);
  }
  // The edges are inclusive. Tests that select no viewport draw through entry 0, with the whole
  // screen and colour 15.
  for (const Viewport& v : gfx.viewports) {
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.right, 319);
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.bottom, 199);
    EXPECT_EQ(v.colour, 15);
    EXPECT_EQ(v.spare16a, 1);
    EXPECT_EQ(v.spare16b, 1);
    EXPECT_EQ(v.spare8, 0);
  }
  EXPECT_EQ(gfx.cur_viewport, 0);
  EXPECT_EQ(gfx.cur_textwindow, 0);
}

TEST_F(PrimitivesTest, SetViewportRefusesIndicesOutsideTheTable) {
  EXPECT_EQ(SetViewport(-1, 5, 6, 7, 8, 0, 0, 9, 0), 1);
  EXPECT_EQ(SetViewport(4, 5, 6, 7, 8, 0, 0, 9, 0), 1);
  // A refused call must leave the table alone; had one been stored, a right edge would now be 7.
  for (const Viewport& v : gfx.viewports) EXPECT_EQ(v.right, 319);
  // The edges are passed as top, left, right, bottom, and the calls below rely on that order.
  EXPECT_EQ(SetViewport(3, 10, 20, 30, 40, 2, 3, 0x1FF, 4), 0);
  const Viewport& v = gfx.viewports[3];
  EXPECT_EQ(v.top, 10);
  EXPECT_EQ(v.left, 20);
  EXPECT_EQ(v.right, 30);
  EXPECT_EQ(v.bottom, 40);
  EXPECT_EQ(v.colour, 0xFF);  // only the low 8 bits count
  EXPECT_EQ(gfx.cur_viewport, 0);  // storing does not select
}

TEST_F(PrimitivesTest, PlotPixelKeepsToTheCurrentViewport) {
  PlotPixel(-1, 0);
  PlotPixel(0, -1);
  PlotPixel(320, 0);  // must not wrap onto the next row
  PlotPixel(0, 200);
  EXPECT_TRUE(Lit().empty());
  PlotPixel(319, 199);
  PlotPixel(0, 0);
  EXPECT_EQ(Lit(), (Points{{0, 0}, {319, 199}}));
  EXPECT_EQ(h.Pixel(319, 199), 15);

  Clear();
  SetViewport(2, 10, 20, 30, 40, 0, 0, 77, 0);
  gfx.cur_viewport = 2;
  // Sweeps past all four edges. Columns 20..30 and rows 10..40 should remain, which is 11 * 31
  // pixels.
  for (int y = 0; y < 60; ++y)
    for (int x = -5; x < 60; ++x) PlotPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
  Points lit = Lit();
  EXPECT_EQ(lit.size(), 11u * 31u);
  // The set sorts by x, then y, so its first point is the top left corner and its last the bottom
  // right.
  EXPECT_EQ(*lit.begin(), std::make_pair(20, 10));
  EXPECT_EQ(*lit.rbegin(), std::make_pair(30, 40));
  EXPECT_EQ(h.Pixel(25, 25), 77);
}

TEST_F(PrimitivesTest, AViewportLargerThanTheScreenStillStopsAtItsEdge) {
  SetViewport(1, 0, 0, 1000, 255, 0, 0, 9, 0);
  gfx.cur_viewport = 1;
  PlotPixel(330, 0);   // would be (10, 1) in display memory
  PlotPixel(0, 220);   // past the 64,000 bytes
  DrawLine(300, 190, 400, 250);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(h.dac[i], 0);  // the bytes after the screen
  // The line starts at (300, 190) and runs down and right, so a lit pixel outside that corner
  // would have wrapped round.
  for (const auto& [x, y] : Lit()) EXPECT_TRUE(x >= 300 && y >= 190) << x << "," << y;
  EXPECT_EQ(h.Pixel(10, 1), 0);
}

TEST_F(PrimitivesTest, LineLightsTheStatedPixels) {
  // The y counter gains 3 a step and moves y when it passes 10, then drops by 10. It reaches 12
  // before x = 3, 11 before x = 6 and 13 before x = 10; the exact 10 before x = 9 doesn't move it.
  DrawLine(0, 0, 10, 3);
  EXPECT_EQ(Lit(), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2},
                           {8, 2}, {9, 2}, {10, 3}}));
  Clear();
  DrawLine(50, 50, 50, 50);
  EXPECT_EQ(Lit(), (Points{{50, 50}}));
  Clear();
  // Backwards and steep: the same counters, stepping -1.
  DrawLine(20, 10, 19, 6);
  EXPECT_EQ(Lit(), (Points{{20, 10}, {20, 9}, {20, 8}, {20, 7}, {19, 6}}));
}

TEST_F(PrimitivesTest, ClippingDropsPixelsAndNeverMovesTheEndPoints) {
  struct Line {
    int16_t x1, y1, x2, y2;
  };
  const Line lines[] = {{-40, -30, 160, 70}, {5, 100, 140, 3}, {60, 0, 61, 199}, {-90, 90, 330, 40}};
  // Top 20, left 10, right 100, bottom 80.
  SetViewport(1, 20, 10, 100, 80, 0, 0, 33, 0);
  for (const Line& l : lines) {
    // The whole line, drawn shifted into the middle of the screen.
    Clear();
    gfx.cur_viewport = 0;
    // A line's shape depends only on its end point differences, so the shift keeps it. The
    // viewport's area lands on columns 110..200 and rows 70..130, well inside the screen, so no
    // wanted pixel is lost.
    DrawLine(l.x1 + 100, l.y1 + 50, l.x2 + 100, l.y2 + 50);
    Points inside;
    for (const auto& [x, y] : Lit())
      if (x - 100 >= 10 && x - 100 <= 100 && y - 50 >= 20 && y - 50 <= 80)
        inside.insert({x - 100, y - 50});
    Clear();
    gfx.cur_viewport = 1;
    DrawLine(l.x1, l.y1, l.x2, l.y2);
    EXPECT_EQ(Lit(), inside) << l.x1 << "," << l.y1;
  }
}

// A stroke of a hand-made title file may span the whole 16-bit range. The
// line walks only the part that can reach the viewport, and lights exactly
// the pixels a walk of every step of the line lights.
TEST_F(PrimitivesTest, ALineAcrossThe16BitRangeLightsWhatTheFullWalkLights) {
  auto full_walk = [](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // Differences can reach 65,535, too large for 16 bits, hence int.
    const int dx = x2 - x1, dy = y2 - y1;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int ax = std::abs(dx), ay = std::abs(dy), n = std::max(ax, ay);
    int ex = 0, ey = 0, x = x1, y = y1;
    // In the first round the leading counter only equals n, which is not past it, so the start is
    // plotted twice. Reaching the end therefore takes n + 2 rounds, not n + 1.
    for (int i = 0; i < n + 2; ++i) {
      PlotPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
      ex += ax;
      ey += ay;
      if (ex > n) ex -= n, x += sx;
      if (ey > n) ey -= n, y += sy;
    }
  };
  // A fixed seed, so that a failing line comes up again on the next run.
  std::mt19937 random(7);
  auto coordinate = [&random](int kind) {
    if (kind == 0) return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(random));
    return static_cast<int16_t>(std::uniform_int_distribution<int>(-400, 700)(random));
  };
  // The whole screen, the backdrop's upper area, a small box, and a
  // viewport wider and taller than the screen.
  SetViewport(1, 0, 0, 319, 123, 0, 0, 15, 0);
  SetViewport(2, 50, 100, 200, 60, 0, 0, 33, 0);
  SetViewport(3, 0, 0, 1000, 255, 0, 0, 9, 0);
  int seen = 0;
  for (int k = 0; k < 240; ++k) {
    gfx.cur_viewport = static_cast<uint8_t>(k % 4);
    int16_t x1 = coordinate(k % 3), y1 = coordinate(k % 5 == 0 ? 0 : 1);
    int16_t x2 = coordinate(k % 2), y2 = coordinate(k % 7 == 0 ? 0 : 1);
    if (k % 2 == 0) {
      // Through a point of the screen, from far outside to far outside.
      const int px = std::uniform_int_distribution<int>(0, 319)(random);
      const int py = std::uniform_int_distribution<int>(0, 199)(random);
      // Mirrors the start about the chosen point: from x1 = -30000 through 100 the end is 30200.
      // The clamp keeps it in 16 bits, at the cost of perhaps missing the point when the start is
      // at the very edge of the range.
      x2 = static_cast<int16_t>(std::clamp(2 * px - x1, -32768, 32767));
      y2 = static_cast<int16_t>(std::clamp(2 * py - y1, -32768, 32767));
    }
    Clear();
    DrawLine(x1, y1, x2, y2);
    const Points drawn = Lit();
    Clear();
    full_walk(x1, y1, x2, y2);
    ASSERT_EQ(drawn, Lit()) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") in viewport "
                            << int{gfx.cur_viewport};
    // Two empty screens match without proving anything, so only lines that lit a pixel are
    // counted.
    if (!drawn.empty()) ++seen;
  }
  EXPECT_GT(seen, 80) << "too few of the lines reached a viewport to tell anything";
}

TEST_F(PrimitivesTest, RunsAndRectanglesBackwardsDrawNothing) {
  HLine(5, 4, 10, 7);
  VLine(5, 4, 10, 7);
  FillRect(5, 5, 4, 9, 7);
  FillRect(5, 5, 9, 4, 7);
  DrawRect(9, 9, 5, 5, 7);
  EXPECT_TRUE(Lit().empty());
  // Equal ends still light one pixel. HLine takes its two columns and then the row, VLine its two
  // rows and then the column.
  HLine(3, 3, 4, 7);
  VLine(6, 6, 8, 7);
  EXPECT_EQ(Lit(), (Points{{3, 4}, {8, 6}}));
}

TEST_F(PrimitivesTest, UnclippedPrimitivesDropEverythingOffTheScreen) {
  PutPixel(320, 0, 1);  // would land on (0, 1)
  PutPixel(-1, 1, 1);   // would land on (319, 0)
  PutPixel(0, 200, 1);
  PutPixel(-32768, -32768, 1);
  HLine(-5, 400, 250, 1);
  VLine(-5, 400, 320, 1);
  VLine(-5, 400, -1, 1);
  FillRect(200, 190, 32767, 32767, 1);
  DrawRect(-10, -10, 330, 210, 2);
  // Drawn after the rectangle, so it covers those pixels; of its 76 rows only the first 20 fit on
  // the screen.
  GradientBar(0, 180, 319);
  FrameBox(300, 190, 100, 100, 5, 6, 1, 5);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(h.dac[i], 0);
  EXPECT_EQ(h.Pixel(0, 1), 0);
  EXPECT_EQ(h.Pixel(319, 0), 0);
  EXPECT_EQ(h.Pixel(199, 189), 37 + 9);  // the bar's rows 180..199
  EXPECT_EQ(h.Pixel(250, 179), 0);
  EXPECT_EQ(h.Pixel(300, 190), 6);  // the frame box's outer ring
  EXPECT_EQ(h.Pixel(310, 197), 5);  // and its fill

  Clear();
  FillRect(-100, -100, 500, 500, 3);
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(h.screen[i], 3);
  // Each edge lies just one pixel outside, so an edge pulled in to the border would leave a 4.
  DrawRect(-1, -1, 320, 200, 4);  // every edge off the screen
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(h.screen[i], 3);
}

TEST_F(PrimitivesTest, FrameBoxDrawsRingsOutsideInOverItsFill) {
  // 130 and 62 are distances to the far edges, so the box is 131 x 63 pixels. Ring colours climb
  // by 3 from 178.
  FrameBox(0, 61, 130, 62, 8, 178, 3, 5);
  const int ring_colour[5] = {178, 181, 184, 187, 190};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int expected = 0;
      if (x <= 130 && y >= 61 && y <= 123) {
        // The distance to the nearest edge picks the ring: (2, 80) is 2 from the left, so it is
        // 178 + 2 * 3 = 184.
        int depth = std::min({x, 130 - x, y - 61, 123 - y});
        expected = depth < 5 ? ring_colour[depth] : 8;
      }
      ASSERT_EQ(h.Pixel(x, y), expected) << x << "," << y;
    }
  }
  Clear();
  // Ring colours wrap in 8 bits: 254, 255, 0, 1, 2. The third ring is therefore colour 0 but is
  // still painted over the fill of 9.
  FrameBox(10, 10, 20, 20, 9, 254, 1, 5);
  EXPECT_EQ(h.Pixel(10, 10), 254);
  EXPECT_EQ(h.Pixel(11, 20), 255);
  EXPECT_EQ(h.Pixel(12, 12), 0);
  EXPECT_EQ(h.Pixel(27, 20), 1);
  EXPECT_EQ(h.Pixel(20, 26), 2);
  EXPECT_EQ(h.Pixel(15, 15), 9);
  EXPECT_EQ(h.Pixel(14, 15), 2);
}

TEST_F(PrimitivesTest, GradientBarRowsFollowTheTwoRamps) {
  GradientBar(0, 124, 319);
  for (int y = 0; y < 124; ++y) ASSERT_EQ(h.Pixel(160, y), 0);
  // The ends of four runs of 19 rows: 37 up to 55, 79 down to 61, then the same two in reverse.
  // The jumps from 55 to 79 and back are part of the design.
  const std::vector<std::pair<int, int>> rows = {{0, 37},  {18, 55}, {19, 79}, {37, 61},
                                                 {38, 61}, {56, 79}, {57, 55}, {75, 37}};
  for (auto [i, c] : rows) EXPECT_EQ(h.Pixel(0, 124 + i), c) << "row " << i;
  for (int i = 0; i < 76; ++i) {
    int c = h.Pixel(0, 124 + i);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(h.Pixel(x, 124 + i), c);
    // Row i pairs with row 75 - i: rows 20 and 55 are both 78.
    EXPECT_EQ(c, h.Pixel(0, 124 + 75 - i)) << "mirrored about the middle";
  }
}

}  // namespace
}  // namespace bz
