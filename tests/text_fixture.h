// A small font made by the tests: every pixel of a glyph tells which
// character it belongs to and where in the cell it sits, so the screen shows
// which glyph was drawn where, and in which pen and paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "text/font.h"

namespace bz {

// Glyph pixel (k, r) of character c: every fifth pixel or so is background
// (0), the others a value that differs for every character.
inline uint8_t GlyphPixel(int c, int k, int r) {
  if ((k + 2 * r) % 5 == 4) return 0;
  return static_cast<uint8_t>(1 + (c + 3 * k + 31 * r) % 255);
}

inline std::vector<uint8_t> FontFile(int width, int height, size_t glyph_count = 224) {
  std::vector<uint8_t> f = {static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(width >> 8 & 0xFF),
                            static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>(height >> 8 & 0xFF)};
  for (size_t g = 0; g < glyph_count; ++g)
    for (int r = 0; r < height; ++r)
      for (int k = 0; k < width; ++k) f.push_back(GlyphPixel(static_cast<int>(32 + g), k, r));
  return f;
}

// What the screen shows for glyph pixel v in shifted mode with base colour 56.
inline uint8_t Shown(uint8_t v, int pen, int paper) {
  if (v == 0) return paper == -1 ? 0 : static_cast<uint8_t>(paper);
  return static_cast<uint8_t>(v + pen - 56);
}

class TextTest : public GameTest {
 protected:
  // Loads the fixture font as the game does at start-up.
  void UseFixtureFont(int width = 10, int height = 10) {
    h.PutFile("BLOKZAP.FNT", FontFile(width, height));
    LoadFont("BLOKZAP.FNT", txt.font);
    SetFont(txt.font);
    txt.base_colour = 56;
  }

  // Whether the cell at (x, y) shows character c in pen on paper.
  bool CellShows(int x, int y, int c, int pen, int paper) const {
    const int w = txt.fs->width, ht = txt.fs->height;
    for (int r = 0; r < ht; ++r)
      for (int k = 0; k < w; ++k)
        if (h.Pixel(x + k, y + r) != Shown(GlyphPixel(c, k, r), pen, paper)) return false;
    return true;
  }

  // Reads n cells from (x, y) rightwards; '?' where no character matches.
  std::string ScreenText(int x, int y, int n, int pen, int paper) const {
    std::string s;
    const int cell = txt.fs->width + txt.char_gap;
    for (int i = 0; i < n; ++i) {
      char found = '?';
      for (int c = 32; c < 256; ++c) {
        if (CellShows(x + cell * i, y, c, pen, paper)) {
          found = static_cast<char>(c);
          break;
        }
      }
      s += found;
    }
    return s;
  }

  // Whether every pixel of the rectangle (both corners included) has colour.
  bool AreaIs(int x1, int y1, int x2, int y2, uint8_t colour) const {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (h.Pixel(x, y) != colour) return false;
    return true;
  }
};

}  // namespace bz
