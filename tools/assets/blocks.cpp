// The nine block sprite sets BLOCKS0.SPR .. BLOCKS8.SPR.
//
// A set's manner (its style) decides, for each of the 9 x 9 pixels of a
// block, a shade 0 (sparkle) .. 7 (darkest) or black; the kind's shade table
// (blocks.txt) turns the shades into palette entries. The kind's 5 x 5 emblem
// sits on the middle pixels 2..6 and each style shows it in its own way.
#include <algorithm>
#include <cmath>
#include <map>

#include "assets.h"

namespace assets {
namespace {

constexpr int kBlack = -1;  // a pixel of colour 0
using ShadeGrid = std::array<std::array<int, kBlockSize>, kBlockSize>;  // [y][x]

struct Emblem {
  const std::array<std::array<bool, 5>, 5>& grid;
  bool operator()(int x, int y) const {
    return x >= 2 && x <= 6 && y >= 2 && y <= 6 && grid[y - 2][x - 2];
  }
};

int Clamp(int s) { return std::clamp(s, 0, 7); }

// Cuts the emblem in: its pixels in the dark shade, the pixel below and right
// of each one, where the light falls on the cut's far wall, lit.
void Engrave(ShadeGrid& g, const Emblem& emblem, int dark) {
  for (int y = 2; y <= 6; ++y)
    for (int x = 2; x <= 6; ++x) {
      if (emblem(x, y)) {
        g[y][x] = dark;
      } else if (emblem(x - 1, y - 1)) {
        g[y][x] = 1;
      }
    }
}

// Bevelled gem: two rings, light on the top and left, dark on the bottom and
// right; an engraved emblem with a lit lower edge.
ShadeGrid Gem(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      int ring = std::min(std::min(x, y), std::min(8 - x, 8 - y));
      bool upper_left = x + y < 8 || (x + y == 8 && x < y);
      int s;
      if (ring == 0) {
        s = upper_left ? 1 : 6;
      } else if (ring == 1) {
        s = upper_left ? 2 : 5;
      } else {
        s = (x + y <= 5) ? 2 : 3;
      }
      g[y][x] = s;
    }
  g[0][0] = 0;
  g[2][2] = 0;
  Engrave(g, emblem, 6);
  return g;
}

// Flat tile: a dark rim, one flat colour and a bright printed emblem.
ShadeGrid Flat(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      bool rim = x == 0 || y == 0 || x == 8 || y == 8;
      g[y][x] = rim ? ((x == 8 || y == 8) ? 7 : 5) : 3;
      if (emblem(x, y)) g[y][x] = 1;
    }
  return g;
}

// Shiny ball lit from the top left, on black corners.
ShadeGrid Ball(const Emblem& emblem) {
  ShadeGrid g{};
  const double lx = -0.45, ly = -0.55, lz = 0.70;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      double dx = (x - 4) / 4.6, dy = (y - 4) / 4.6;
      double d2 = dx * dx + dy * dy;
      if (d2 > 1.0) {
        g[y][x] = kBlack;
        continue;
      }
      double dz = std::sqrt(1.0 - d2);
      double lit = (dx * lx + dy * ly + dz * lz);
      // the sparkle only where the light strikes straight, shade 1 and
      // darker elsewhere
      int s = lit > 0.96 ? 0 : Clamp(std::max(1, int(std::floor((1.0 - lit) * 5.2 + 0.5))));
      if (emblem(x, y)) s = Clamp(std::max(s + 2, 5));
      g[y][x] = s;
    }
  return g;
}

// Bricks: a long brick over two short ones, in dark mortar, with the emblem
// stamped on in the brightest shade.
ShadeGrid Brick(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      bool mortar = y == 4 || y == 8 || (y < 4 && x == 8) || (y > 4 && x == 4);
      int s = 3;
      if (mortar) s = 7;
      else if (y == 0 || y == 5) s = 2;
      else if (y == 3 || y == 7) s = 4;
      if (emblem(x, y)) s = 0;
      g[y][x] = s;
    }
  return g;
}

// Brushed metal plate with four rivets and an engraved emblem.
ShadeGrid Metal(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      int s = (y % 2 == 0) ? 3 : 4;
      if (x == 0 || y == 0) s = 1;
      if (x == 8 || y == 8) s = 6;
      g[y][x] = s;
    }
  g[8][0] = g[0][8] = 4;
  for (auto [x, y] : {std::pair{1, 1}, {7, 1}, {1, 7}, {7, 7}}) g[y][x] = 0;
  Engrave(g, emblem, 7);
  return g;
}

// Dark glass with a bright rim, a glint in the top left and a glowing emblem.
ShadeGrid Glass(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      bool rim = x == 0 || y == 0 || x == 8 || y == 8;
      int s = rim ? ((x == 8 || y == 8) ? 4 : 2) : 6;
      if (!rim && x + y == 3) s = 0;
      if (!rim && x + y == 4) s = 3;
      if (emblem(x, y)) s = 2;
      g[y][x] = s;
    }
  g[0][0] = 0;
  return g;
}

// A cushion: a rounded square, softly lit from the top left, with a dark
// printed emblem.
ShadeGrid Cushion(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      double dx = (x - 4) / 4.5, dy = (y - 4) / 4.5;
      double r4 = dx * dx * dx * dx + dy * dy * dy * dy;  // a squarish round
      if (r4 > 1.0) {
        g[y][x] = kBlack;
        continue;
      }
      // the slope grows towards the rim; light from the top left
      double slope = r4 * 1.6;
      double lit = 0.55 - slope * (dx + dy) / (std::abs(dx) + std::abs(dy) + 1e-9) * 0.5 - r4 * 0.15;
      int s = Clamp(int(std::floor((1.0 - lit) * 5.0 + 0.5)));
      if (emblem(x, y)) s = Clamp(std::max(s + 2, 5));
      g[y][x] = s;
    }
  return g;
}

// A cut diamond on a dark setting.
ShadeGrid Crystal(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      int dx = x - 4, dy = y - 4;
      int d = std::abs(dx) + std::abs(dy);
      int s;
      if (d > 4) {
        s = 7;
      } else if (d == 4) {
        s = (dy < 0 || (dy == 0 && dx < 0)) ? 1 : 5;
      } else if (dy < 0 || (dy == 0 && dx < 0)) {
        s = dx <= 0 ? 2 : 1;
      } else {
        s = dx < 0 ? 3 : 4;
      }
      if (emblem(x, y)) s = d == 4 ? 0 : 6;
      g[y][x] = s;
    }
  g[2][3] = 0;
  return g;
}

// Striped candy with rounded corners and a dark emblem.
ShadeGrid Candy(const Emblem& emblem) {
  ShadeGrid g{};
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      int s = ((x + y) % 4 < 2) ? 2 : 3;
      if (x == 8 || y == 8) s = 6;
      if (x == 0 || y == 0) s = (x == 8 || y == 8) ? 5 : 1;
      if (emblem(x, y)) s = 6;
      g[y][x] = s;
    }
  g[0][0] = g[8][0] = g[0][8] = g[8][8] = kBlack;
  return g;
}

using Style = ShadeGrid (*)(const Emblem&);
const std::map<std::string, Style>& Styles() {
  static const std::map<std::string, Style> styles = {
      {"gem", Gem},         {"flat", Flat},       {"ball", Ball},       {"brick", Brick},   {"metal", Metal},
      {"glass", Glass},     {"cushion", Cushion}, {"crystal", Crystal}, {"candy", Candy},
  };
  return styles;
}

}  // namespace

BlockKinds LoadBlockSource(const fs::path& file) {
  std::vector<SourceLine> lines = ReadLines(file);
  BlockKinds kinds;
  std::array<bool, kKinds> have_kind{};
  std::array<bool, kSets> have_set{};
  bool have_target = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> words = SplitWords(StripComment(lines[i].text));
    if (words.empty()) continue;
    int number = lines[i].number;
    if (words[0] == "kind") {
      if (words.size() != 11) Fail(file, number, "expected 'kind K NAME' and 8 palette entries");
      int k = ParseInt(words[1], file, number);
      if (k < 0 || k >= kKinds || have_kind[k]) Fail(file, number, "kinds are 0..14, each once");
      have_kind[k] = true;  // words[2] names the kind for the reader
      for (int s = 0; s < 8; ++s) {
        int entry = ParseInt(words[3 + s], file, number);
        if (entry < 0 || entry > 255) Fail(file, number, "palette entries are 0..255");
        kinds.shades[k][s] = uint8_t(entry);
      }
      if (i + 5 >= lines.size()) Fail(file, number, "an emblem has 5 rows");
      for (int r = 0; r < 5; ++r) {
        const SourceLine& row = lines[i + 1 + r];
        if (row.text.size() != 5 || row.text.find_first_not_of(".#") != std::string::npos)
          Fail(file, row.number, "an emblem row is 5 characters of '.' and '#'");
        for (int c = 0; c < 5; ++c) kinds.emblem[k][r][c] = row.text[c] == '#';
      }
      i += 5;
    } else if (words[0] == "target") {
      if (words.size() != 4) Fail(file, number, "expected 'target K FIRST COUNT'");
      kinds.target_kind = ParseInt(words[1], file, number);
      kinds.target_first = ParseInt(words[2], file, number);
      kinds.target_count = ParseInt(words[3], file, number);
      if (kinds.target_kind < 0 || kinds.target_kind >= kKinds || kinds.target_count < 1 ||
          kinds.target_first < 1 || kinds.target_first + kinds.target_count > 256)
        Fail(file, number, "the target's ramp must lie within 1..255");
      have_target = true;
    } else if (words[0] == "set") {
      if (words.size() != 3) Fail(file, number, "expected 'set N STYLE'");
      int n = ParseInt(words[1], file, number);
      if (n < 0 || n >= kSets || have_set[n]) Fail(file, number, "sets are 0..8, each once");
      if (!Styles().count(words[2])) Fail(file, number, "unknown style '" + words[2] + "'");
      have_set[n] = true;
      kinds.set_styles[n] = words[2];
    } else {
      Fail(file, number, "expected 'kind', 'target' or 'set'");
    }
  }
  for (int k = 0; k < kKinds; ++k)
    if (!have_kind[k]) Fail(file, 0, "kind " + std::to_string(k) + " is missing");
  for (int n = 0; n < kSets; ++n)
    if (!have_set[n]) Fail(file, 0, "set " + std::to_string(n) + " is missing");
  if (!have_target) Fail(file, 0, "the 'target' line is missing");
  return kinds;
}

std::array<Picture, kKinds> DrawBlockSet(const BlockKinds& kinds, int set) {
  Style style = Styles().at(kinds.set_styles[set]);
  std::array<Picture, kKinds> sprites;
  for (int k = 0; k < kKinds; ++k) {
    ShadeGrid shades = style(Emblem{kinds.emblem[k]});
    Picture& sprite = sprites[k];
    sprite = Picture(kBlockSize, kBlockSize);
    for (int y = 0; y < kBlockSize; ++y)
      for (int x = 0; x < kBlockSize; ++x) {
        int s = shades[y][x];
        int colour;
        if (s == kBlack) {
          colour = 0;
        } else if (k == kinds.target_kind) {
          // rainbow bands across the block; the shade moves the band so the
          // style's bevels still show as a change of colour
          colour = kinds.target_first + (x + y + s) % kinds.target_count;
        } else {
          colour = kinds.shades[k][s];
        }
        sprite.Set(x, y, colour);
      }
  }
  return sprites;
}

std::vector<uint8_t> BlockFileBytes(const std::array<Picture, kKinds>& sprites) {
  Bytes out;
  for (const Picture& sprite : sprites) AppendPicture(out, sprite);
  return out.Data();
}

}  // namespace assets
