// The pictures drawn by procedure: the title logo, the two arrow buttons and
// the apple of the game screen.
#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

// Shade of a lit surface: lit is the cosine between the surface normal and
// the light; only a narrow seam between two shades is dithered.
int LitShade(double lit, int x, int y, int brightest, int darkest) {
  double level = (1.0 - std::clamp(lit, 0.0, 1.0)) * (darkest - brightest) + brightest;
  int base = int(std::floor(level));
  double frac = level - base;
  if (frac > 0.8 || (frac > 0.6 && (x + y) % 2 == 0)) ++base;
  return std::clamp(base, brightest, darkest);
}

// ---- Title logo ------------------------------------------------------------
constexpr int kTitleWidth = 189;
constexpr int kTitleHeight = 84;

struct Letter {
  const char* rows[7];
  int kind;  // the block kind whose colours it takes
};

const Letter kTitleLetters[] = {
    {{"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}, 0},  // B
    {{"#....", "#....", "#....", "#....", "#....", "#....", "#####"}, 4},  // L
    {{".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, 3},  // O
    {{"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, 2},  // K
    {{"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}, 6},  // Z
    {{".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, 7},  // A
    {{"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}, 1},  // P
};

}  // namespace

Picture DrawTitlePicture(const BlockKinds& kinds, const Font& font) {
  Picture title(kTitleWidth, kTitleHeight, 0);
  // each letter is its 5 x 7 block pattern blown up to 25 x 42 pixels
  const int cell_w = 5, cell_h = 6, top = 3, depth = 3, gap = 2;
  const int letter_w = 5 * cell_w, letter_h = 7 * cell_h;
  auto on = [&](int n, int x, int y) {  // letter n covers its pixel (x, y)
    if (x < 0 || y < 0 || x >= letter_w || y >= letter_h) return false;
    return kTitleLetters[n].rows[y / cell_h][x / cell_w] == '#';
  };
  // extrusion first, so that the faces lie over it
  for (int n = 0; n < 7; ++n) {
    const auto& shades = kinds.shades[kTitleLetters[n].kind];
    int left = n * (letter_w + gap);
    for (int y = 0; y < letter_h; ++y)
      for (int x = 0; x < letter_w; ++x)
        if (on(n, x, y))
          for (int d = 1; d <= depth; ++d) title.Set(left + x + d, top + y + d, shades[d == depth ? 7 : 6]);
  }
  // faces: a two-pixel bevel lit from the top left, a glossy upper half
  for (int n = 0; n < 7; ++n) {
    const auto& shades = kinds.shades[kTitleLetters[n].kind];
    int left = n * (letter_w + gap);
    for (int y = 0; y < letter_h; ++y)
      for (int x = 0; x < letter_w; ++x) {
        if (!on(n, x, y)) continue;
        int s;
        if (!on(n, x, y - 1) || !on(n, x - 1, y)) {
          s = 1;
        } else if (!on(n, x, y + 1) || !on(n, x + 1, y)) {
          s = 6;
        } else if (!on(n, x, y - 2) || !on(n, x - 2, y) || !on(n, x - 1, y - 1)) {
          s = 2;
        } else if (!on(n, x, y + 2) || !on(n, x + 2, y) || !on(n, x + 1, y + 1)) {
          s = 5;
        } else {
          s = y < letter_h * 2 / 5 ? 2 : (y < letter_h * 3 / 4 ? 3 : 4);
        }
        if (s == 1 && (!on(n, x - 1, y - 1) && !on(n, x, y - 1) && !on(n, x - 1, y))) s = 0;
        title.Set(left + x, top + y, shades[s]);
      }
  }
  // the reflection on a glossy floor: the letters upside down, in dark
  // scan lines
  const int floor_y = top + letter_h + depth + 2;
  for (int r = 0; r < 16; r += 2) {
    int source = letter_h - 1 - r * 2;
    for (int n = 0; n < 7; ++n) {
      const auto& shades = kinds.shades[kTitleLetters[n].kind];
      int left = n * (letter_w + gap);
      for (int x = 0; x < letter_w; ++x)
        if (on(n, x, source)) title.Set(left + x, floor_y + r, shades[r < 8 ? 5 : 6]);
    }
  }
  // the motto in the game's own font, one colour ramp per letter
  const std::string motto = "ZAP THE TARGET!";
  int mx = (kTitleWidth - 10 * int(motto.size())) / 2, my = kTitleHeight - 11;
  for (size_t i = 0; i < motto.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(motto[i]);
    const auto& glyph = font.glyphs[c - 32];
    int pen = 238;
    for (int y = 0; y < kGlyphSize; ++y)
      for (int x = 0; x < kGlyphSize; ++x)
        if (glyph[y * kGlyphSize + x] != 0) title.Set(mx + 10 * int(i) + x, my + y, glyph[y * kGlyphSize + x] + pen - kFontBase);
  }
  return title;
}

// ---- Arrow buttons -----------------------------------------------------------
Picture DrawArrow(bool pointing_left) {
  const int w = 23, h = 15;
  Picture arrow(w, h, 0);
  // the button: a silver plate, lit from the top left
  const int silver[] = {133, 134, 135, 136, 137, 138, 139, 140};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int s = 3;
      if (y == 0 || x == 0) {
        s = 1;
      } else if (y == 1 || x == 1) {
        s = 2;
      }
      if (y == h - 1 || x == w - 1) s = 7;
      if (y == h - 2 || x == w - 2) s = 5;
      if ((x == 0 || y == 0) && (x == w - 1 || y == h - 1)) s = 4;
      arrow.Set(x, y, silver[s]);
    }
  // the arrow: a yellow head and shaft with a dark outline
  const int yellow[] = {30, 31, 32, 33, 34, 35, 36, 111};
  auto inside = [&](int x, int y) {
    int ax = pointing_left ? x : w - 1 - x;  // drawn pointing left, mirrored for right
    int dy = std::abs(y - 7);
    bool head = ax >= 4 && ax <= 8 && dy <= ax - 4;
    bool shaft = ax >= 8 && ax <= 18 && dy <= 1;
    return head || shaft;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (inside(x, y)) {
        int s = y < 7 ? 1 : (y < 8 ? 2 : 4);
        arrow.Set(x, y, yellow[s]);
      } else if (inside(x - 1, y) || inside(x + 1, y) || inside(x, y - 1) || inside(x, y + 1)) {
        arrow.Set(x, y, yellow[7]);
      }
    }
  return arrow;
}

// ---- Apple -------------------------------------------------------------------
Picture DrawApple() {
  const int w = 51, h = 61;
  Picture apple(w, h, 0);
  const int red[] = {86, 85, 80, 81, 82, 83, 84, 87};
  const int green[] = {103, 109, 104, 105, 106, 107, 108, 110};
  const int brown[] = {236, 237, 229, 230, 231, 232, 233, 234};
  const double lx = -0.5, ly = -0.55, lz = 0.67;

  // body: two round lobes joined, with a dip at the top for the stem
  auto body = [](double x, double y, double* nx, double* ny) {
    double best = 2.0;
    for (double cx : {19.0, 31.0}) {
      double dx = (x - cx) / 18.5, dy = (y - 37.0) / 22.5;
      double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        *nx = dx;
        *ny = dy;
      }
    }
    double tx = (x - 25.0) / 6.0, ty = (y - 15.5) / 4.0;
    if (tx * tx + ty * ty < 1.0) return 2.0;  // the dip
    return best;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double nx = 0, ny = 0;
      double d = body(x + 0.5, y + 0.5, &nx, &ny);
      if (d > 1.0) continue;
      double nz = std::sqrt(std::max(0.0, 1.0 - d));
      double lit = (nx * lx + ny * ly + nz * lz) / std::sqrt(nx * nx + ny * ny + nz * nz);
      int s = LitShade(lit * 0.92 + 0.05, x, y, 1, 7);
      apple.Set(x, y, red[s]);
    }
  // outline and a white sheen
  Picture shape = apple;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (shape.At(x, y) != 0) continue;
      if (shape.At(x - 1, y) || shape.At(x + 1, y) || shape.At(x, y - 1) || shape.At(x, y + 1)) apple.Set(x, y, red[7]);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x - 13.0) / 3.2, dy = (y - 29.0) / 6.0;
      if (dx * dx + dy * dy < 1.0 && shape.At(x, y)) apple.Set(x, y, dx * dx + dy * dy < 0.35 ? 15 : red[0]);
    }
  // stem
  for (int y = 3; y <= 18; ++y) {
    double cx = 26.0 + (18 - y) * 0.18;
    for (int x = int(cx) - 1; x <= int(cx) + 1; ++x) {
      int s = x < cx - 0.5 ? 2 : (x > cx + 0.5 ? 6 : 4);
      apple.Set(x, y, brown[s]);
    }
  }
  // leaf: a pointed oval leaning to the right, with a lit upper half and a vein
  for (int y = 0; y < 20; ++y)
    for (int x = 26; x < w; ++x) {
      double u = (x - 38.0) * 0.87 + (y - 10.0) * 0.5;   // along the leaf
      double v = -(x - 38.0) * 0.5 + (y - 10.0) * 0.87;  // across it
      double half = 5.0 * (1.0 - (u / 11.0) * (u / 11.0));
      if (std::abs(u) > 11.0 || std::abs(v) > half) continue;
      int s = v < 0 ? 1 : 4;
      if (std::abs(v) > half - 1.0) s = 6;
      if (std::abs(v) < 0.5 && u > -8.0) s = 6;
      apple.Set(x, y, green[s]);
    }
  return apple;
}

}  // namespace assets
