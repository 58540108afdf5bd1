// The drawing layer. Everything goes straight into display memory, one byte
// per pixel at y * 320 + x. The unclipped primitives drop whatever falls off
// the screen, so no coordinate can ever reach outside the 64,000 bytes.
#include "gfx/primitives.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"

namespace bz {

GfxState gfx;

namespace {

constexpr int kWidth = Host::kScreenWidth;
constexpr int kHeight = Host::kScreenHeight;

inline bool OnScreen(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

}  // namespace

void InitGraphics() {
  for (TextWindow& w : gfx.textwindows) {
    w.left = 1;
    w.top = 1;
    w.right = 40;
    w.bottom = 25;
    w.foreground = 0;
    w.background = 0;
    w.cursor_column = 1;
    w.cursor_row = 1;
  }
  gfx.cur_textwindow = 0;
  for (int i = 0; i < 4; ++i) SetViewport(i, 0, 0, 319, 199, 1, 1, 15, 0);
  gfx.cur_viewport = 0;
  SetGraphicsMode();
}

int SetViewport(int index, int top, int left, int right, int bottom, int spare16a, int spare16b,
                int colour, int spare8) {
  if (index < 0 || index > 3) return 1;
  Viewport& v = gfx.viewports[index];
  v.left = static_cast<uint16_t>(left);
  v.right = static_cast<uint16_t>(right);
  v.top = static_cast<uint8_t>(top);
  v.bottom = static_cast<uint8_t>(bottom);
  v.colour = static_cast<uint8_t>(colour);
  v.spare8 = static_cast<uint8_t>(spare8);
  v.spare16a = static_cast<uint16_t>(spare16a);
  v.spare16b = static_cast<uint16_t>(spare16b);
  return 0;
}

// Only four viewports exist; an index beyond them falls back to viewport 0,
// the whole screen.
Viewport& CurrentViewport() {
  return gfx.viewports[gfx.cur_viewport < 4 ? gfx.cur_viewport : 0];
}

void PutPixel(int16_t x, int16_t y, int colour) {
  if (OnScreen(x, y)) Vga()[y * kWidth + x] = static_cast<uint8_t>(colour);
}

void PlotPixel(int16_t x, int16_t y) {
  const Viewport& v = CurrentViewport();
  if (y < v.top || y > v.bottom) return;  // signed: every negative y is outside
  uint16_t ux = static_cast<uint16_t>(x);  // a negative x counts as 32768 or more
  if (ux < v.left || ux > v.right) return;
  // A viewport may be set wider or taller than the screen; the screen's edge
  // still holds.
  if (OnScreen(ux, y)) Vga()[y * kWidth + ux] = v.colour;
}

namespace {

// The passes of a line along its major axis that can light a pixel: the
// major coordinate is c1 at passes 0 and 1 and moves one step of s at every
// pass after that, so the passes that keep it inside lo..hi are one run.
// Returns false when there is none.
bool VisiblePasses(int c1, int s, int n, int lo, int hi, int& first, int& last) {
  if (lo > hi) return false;
  // How far the coordinate must move to come inside, and to go past it.
  const int enter = s > 0 ? lo - c1 : c1 - hi;
  const int leave = s > 0 ? hi - c1 : c1 - lo;
  if (leave < 0) return false;
  first = enter > 0 ? enter + 1 : 0;
  last = std::min(n + 1, leave + 1);
  return first <= last;
}

// Where a line's coordinate along an axis of size a (of the line's n) is
// after k passes: the steps taken and the error left.
void AfterPasses(int64_t k, int a, int n, int& steps, int& error) {
  const int64_t sum = k * a;
  const int64_t taken = sum == 0 ? 0 : (sum - 1) / n;
  steps = static_cast<int>(taken);
  error = static_cast<int>(sum - taken * n);
}

}  // namespace

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int dx = x2 - x1;
  int dy = y2 - y1;
  int sx = (dx > 0) - (dx < 0);
  int sy = (dy > 0) - (dy < 0);
  int ax = dx < 0 ? -dx : dx;
  int ay = dy < 0 ? -dy : dy;
  int n = ax > ay ? ax : ay;
  int ex = 0, ey = 0;
  int x = x1, y = y1;
  // A line may span the whole 16-bit range; only the passes whose major
  // coordinate lies inside the viewport and the screen are walked, starting
  // from where the full walk would be, so a line far off the screen costs
  // nothing and every lit pixel is the one the full walk lights.
  int first = 0;
  int last = n + 1;
  if (n > 0) {
    const Viewport& v = CurrentViewport();
    const bool x_major = ax > ay;
    const bool some = x_major ? VisiblePasses(x1, sx, n, v.left, std::min<int>(v.right, kWidth - 1), first, last)
                              : VisiblePasses(y1, sy, n, v.top, std::min<int>(v.bottom, kHeight - 1), first, last);
    if (!some) return;
    int steps = 0;
    AfterPasses(first, ax, n, steps, ex);
    x = x1 + sx * steps;
    AfterPasses(first, ay, n, steps, ey);
    y = y1 + sy * steps;
  }
  // The first pass never moves, so the start point is plotted twice and the
  // last pass lands exactly on (x2, y2).
  for (int i = first; i <= last; ++i) {
    PlotPixel(static_cast<int16_t>(x), static_cast<int16_t>(y));
    ex += ax;
    ey += ay;
    if (ex > n) {
      ex -= n;
      x += sx;
    }
    if (ey > n) {
      ey -= n;
      y += sy;
    }
  }
}

void HLine(int16_t x1, int16_t x2, int16_t y, int colour) {
  if (y < 0 || y >= kHeight) return;
  int from = std::max<int>(x1, 0);
  int to = std::min<int>(x2, kWidth - 1);
  if (from > to) return;
  std::memset(Vga() + y * kWidth + from, static_cast<uint8_t>(colour),
              static_cast<size_t>(to - from + 1));
}

void VLine(int16_t y1, int16_t y2, int16_t x, int colour) {
  if (x < 0 || x >= kWidth) return;
  int from = std::max<int>(y1, 0);
  int to = std::min<int>(y2, kHeight - 1);
  uint8_t* vga = Vga();
  for (int y = from; y <= to; ++y) vga[y * kWidth + x] = static_cast<uint8_t>(colour);
}

void DrawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour) {
  HLine(x1, x2, y1, colour);
  HLine(x1, x2, y2, colour);
  VLine(y1, y2, x1, colour);
  VLine(y1, y2, x2, colour);
}

void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour) {
  int from = std::max<int>(y1, 0);
  int to = std::min<int>(y2, kHeight - 1);
  for (int y = from; y <= to; ++y) HLine(x1, x2, static_cast<int16_t>(y), colour);
}

void FrameBox(int16_t x, int16_t y, int16_t width, int16_t height, int fill, int first_colour,
              int colour_step, int rings) {
  auto at = [](int v) { return static_cast<int16_t>(v); };  // 16-bit coordinates
  int16_t x2 = at(x + width);
  int16_t y2 = at(y + height);
  uint8_t k = static_cast<uint8_t>(rings - 1);
  FillRect(at(x + k), at(y + k), at(x2 - k), at(y2 - k), fill);
  uint8_t colour = static_cast<uint8_t>(first_colour);
  for (int i = 0; i < rings; ++i) {
    DrawRect(at(x + i), at(y + i), at(x2 - i), at(y2 - i), colour);
    colour = static_cast<uint8_t>(colour + colour_step);
  }
}

// 76 rows over the two ramps 37..55 and 61..79, mirrored about the middle.
void GradientBar(int16_t x, int16_t y, int16_t width) {
  int16_t right = static_cast<int16_t>(x + width);
  for (int i = 0; i < 76; ++i) {
    int c;
    if (i <= 18) {
      c = 37 + i;
    } else if (i <= 37) {
      c = 98 - i;
    } else if (i <= 56) {
      c = 23 + i;
    } else {
      c = 112 - i;
    }
    HLine(x, right, static_cast<int16_t>(y + i), c);
  }
}

}  // namespace bz
