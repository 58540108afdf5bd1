// The data files the build makes: their formats, and the properties the
// screens rely on (readable text pens, bevel rings, zones with a target).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the built data files byte by byte and checks their layout and the properties drawing
// depends on. Small readers turn raw bytes into words, pictures and a palette, and the tests build
// on them, group by group: palette, font, pictures, block sprites, title strokes, zones and high
// scores. Colour checks work on luminance computed from the palette, so a palette change can fail
// tests about fonts or sprites. The tests share no state; each one reads its files afresh, and
// size checks generally come before indexing.
std::vector<uint8_t> ReadData(const std::string& name) {
  std::ifstream in(fs::path(BLOKZAP_DATA_DIR) / name, std::ios::binary);
  EXPECT_TRUE(in) << name << " was not built";
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first: 0x2C 0x01 gives 44 + 256 = 300. The checked at() throws on a file that is too
// short, which fails the test instead of reading past the data.
int Word(const std::vector<uint8_t>& d, size_t at) { return d.at(at) | (d.at(at + 1) << 8); }
// Narrowing to 16 bits brings back the sign: FF FF is 65535 as a word and -1 here.
int SignedWord(const std::vector<uint8_t>& d, size_t at) { return int16_t(uint16_t(Word(d, at))); }

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  // Pixels are stored row by row. Only the end of the whole picture is checked, so an x equal to
  // width yields the first pixel of the next row.
  int At(int x, int y) const { return pixels.at(size_t(y) * width + x); }
};

// Reads `count` pictures; the file must end right after them.
std::vector<Picture> ReadPictures(const std::string& name, int count) {
  std::vector<uint8_t> d = ReadData(name);
  std::vector<Picture> pictures;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    Picture p;
    p.width = Word(d, at);
    p.height = Word(d, at + 2);
    at += 4;
    // The size must be checked before the copy below, which uses unchecked iterators. ADD_FAILURE
    // is used because gtest's ASSERT macros cannot leave a function that returns a value; the
    // caller gets the pictures read so far.
    if (at + size_t(p.width) * p.height > d.size()) {
      ADD_FAILURE() << name << " ends inside picture " << i;
      return pictures;
    }
    p.pixels.assign(d.begin() + at, d.begin() + at + size_t(p.width) * p.height);
    at += p.pixels.size();
    pictures.push_back(p);
  }
  // Each picture takes 4 + width * height bytes, so a single 51 x 61 picture must end at byte
  // 3115.
  EXPECT_EQ(at, d.size()) << name << " holds more than " << count << " pictures";
  return pictures;
}

struct Rgb {
  int r, g, b;
};

std::array<Rgb, 256> Palette() {
  std::vector<uint8_t> d = ReadData("BLOKZAP.PAL");
  std::array<Rgb, 256> palette{};
  // A palette of the wrong size comes back all black. Every contrast is then 1 and no ramp rises,
  // so the tests that use it fail rather than read out of range.
  if (d.size() != 768) return palette;
  for (int i = 0; i < 256; ++i) palette[i] = {d[3 * i + 2], d[3 * i], d[3 * i + 1]};  // stored g, b, r
  return palette;
}

// Relative luminance of a 6-bit DAC colour, as a screen shows it.
double Luminance(const Rgb& c) {
  // The standard sRGB curve: v is scaled from 0..63 to 0..1 and made linear, because the weights
  // below apply to linear light, not to stored values.
  auto lin = [](int v) {
    double s = v / 63.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double Contrast(const Rgb& a, const Rgb& b) {
  double la = Luminance(a), lb = Luminance(b);
  // Lighter over darker, so the argument order does not matter. Equal colours give 1, black
  // against white gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Indexed by block sprite number: entry k is the thumb colour of sprite k.
constexpr int kThumbColours[15] = {82, 43, 106, 34, 58, 145, 155, 65, 98, 134, 218, 226, 232, 244, 207};

// ---- Palette ---------------------------------------------------------------------

TEST(AssetsPalette, IsSixBitWithBlackAtZero) {
  std::vector<uint8_t> d = ReadData("BLOKZAP.PAL");
  ASSERT_EQ(d.size(), 768u);
  EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint8_t v) { return v <= 63; }));
  // The OR is 0 only when all three components are 0.
  EXPECT_EQ(d[0] | d[1] | d[2], 0);
}

// Font shades: the glyph pixels are 56 .. 56 + shades - 1.
int FontShades() {
  std::vector<uint8_t> d = ReadData("BLOKZAP.FNT");
  int top = 56;
  // Starts at 4 to skip the width and height words. A highest pixel of 58 means three shades, 56
  // to 58.
  for (size_t i = 4; i < d.size(); ++i) top = std::max<int>(top, d[i]);
  return top - 55;
}

TEST(AssetsPalette, EveryTextPenIsReadableOnItsPaper) {
  // (pen, paper) of every text the screens draw; 0 and 8 are the dark pens,
  // readable on the light paper 15
  const std::pair<int, int> pairs[] = {
      {15, 8},  {56, 8},   {80, 8},    {221, 8},   {215, 8},  {14, 1},   {15, 225}, {56, 225},
      {26, 15}, {56, 15},  {80, 15},   {0, 15},    {8, 15},   {32, 0},   {24, 0},   {25, 0},
      {26, 0},  {56, 0},   {68, 0},    {80, 0},    {104, 0},  {153, 0},  {155, 0},  {216, 0},
      {221, 0}, {205, 209}, {229, 234}, {238, 45}, {178, 189},
  };
  std::array<Rgb, 256> palette = Palette();
  int shades = FontShades();
  ASSERT_GE(shades, 1);
  for (auto [pen, paper] : pairs) {
    double weakest = 1e9, sum = 0;
    for (int k = 0; k < shades; ++k) {
      // DrawGlyph turns glyph value v into v + pen - 56, so shade k of a pen shows entry pen + k.
      // With three shades, pen 221 uses 221 to 223. The mask follows the wrap of an 8-bit colour.
      double c = Contrast(palette[(pen + k) & 0xFF], palette[paper]);
      weakest = std::min(weakest, c);
      sum += c;
    }
    // Two limits: no single shade may fall below 2.0, and the shades together must average 2.5, so
    // one strong shade cannot make up for a lost one.
    EXPECT_GE(weakest, 2.0) << "a shade of pen " << pen << " fades into paper " << paper;
    EXPECT_GE(sum / shades, 2.5) << "pen " << pen << " on paper " << paper;
  }
}

TEST(AssetsPalette, FrameRingsAndTheGradientBarAreRamps) {
  // each list is a set of rings from the outside in, or a ramp of the bar
  const std::vector<std::vector<int>> ramps = {
      {37, 40, 43, 46, 49},      {80, 81, 82, 83, 84},      {104, 105, 106, 107, 108}, {128, 129, 130, 131, 132},
      {152, 153, 154, 155, 156}, {178, 181, 184, 187, 190}, {224, 225, 226, 227, 228}, {229, 230, 231, 232, 233},
      {238, 239, 240, 241, 242}, {205, 206, 207, 208, 209},
  };
  std::array<Rgb, 256> palette = Palette();
  // A ramp may rise or fall, but it has to keep the direction of its first step. Two neighbours of
  // equal luminance also fail, since they would merge into one ring.
  auto monotonic = [&](const std::vector<int>& ramp) {
    int direction = 0;
    for (size_t i = 1; i < ramp.size(); ++i) {
      double step = Luminance(palette[ramp[i]]) - Luminance(palette[ramp[i - 1]]);
      int sign = step > 0 ? 1 : step < 0 ? -1 : 0;
      if (sign == 0 || (direction != 0 && sign != direction)) return false;
      direction = sign;
    }
    return true;
  };
  for (const auto& ramp : ramps) EXPECT_TRUE(monotonic(ramp)) << "rings from " << ramp.front();
  std::vector<int> bar1, bar2;
  for (int i = 37; i <= 55; ++i) bar1.push_back(i);
  for (int i = 61; i <= 79; ++i) bar2.push_back(i);
  EXPECT_TRUE(monotonic(bar1));
  EXPECT_TRUE(monotonic(bar2));
}

// ---- Font ------------------------------------------------------------------------

TEST(AssetsFont, HoldsTenByTenGlyphsForEveryCode) {
  std::vector<uint8_t> d = ReadData("BLOKZAP.FNT");
  // Two size words, then 224 glyphs (codes 32 to 255) of 100 bytes each: 22404 bytes. Later
  // indexing relies on this, so it is an ASSERT.
  ASSERT_EQ(d.size(), 4u + 224 * 100);
  EXPECT_EQ(Word(d, 0), 10);
  EXPECT_EQ(Word(d, 2), 10);
  int shades = FontShades();
  EXPECT_GE(shades, 1);
  EXPECT_LE(shades, 4) << "pen 205 is drawn on paper 209: a fifth shade would vanish in it";
  for (int code = 32; code <= 255; ++code) {
    const uint8_t* g = &d[4 + size_t(code - 32) * 100];
    int ink = 0, gap = 0;
    for (int i = 0; i < 100; ++i) {
      if (g[i] == 0) continue;
      EXPECT_TRUE(g[i] >= 56 && g[i] < 56 + shades) << "code " << code << " pixel " << i;
      ++ink;
      // Pixel 19 is in column 9 and pixel 5 in row 0. Ink there would meet the next glyph, as
      // cells are drawn side by side without a gap by default.
      if (i % 10 == 9 || i / 10 == 0) ++gap;  // column 9 and row 0 stay blank
    }
    bool printable = code >= 33 && code <= 126;
    // Works both ways: codes 33 to 126 must have ink, while space and codes from 127 up must be
    // blank.
    EXPECT_EQ(ink > 0, printable) << "code " << code;
    // The underscore alone may reach into the blank column.
    if (code != '_') {
      EXPECT_EQ(gap, 0) << "code " << code << " touches its neighbour";
    }
  }
}

// ---- Pictures --------------------------------------------------------------------

TEST(AssetsPictures, HaveTheSizesTheScreensDraw) {
  const struct {
    const char* name;
    int width, height;
  } files[] = {{"TITLE.SPR", 189, 84}, {"P_ARROW.SPR", 23, 15}, {"N_ARROW.SPR", 23, 15}, {"APPLE.SPR", 51, 61}};
  for (const auto& f : files) {
    std::vector<Picture> p = ReadPictures(f.name, 1);
    ASSERT_EQ(p.size(), 1u) << f.name;
    EXPECT_EQ(p[0].width, f.width) << f.name;
    EXPECT_EQ(p[0].height, f.height) << f.name;
  }
}

TEST(AssetsPictures, ArrowsPointOppositeWays) {
  Picture left = ReadPictures("P_ARROW.SPR", 1).at(0);
  Picture right = ReadPictures("N_ARROW.SPR", 1).at(0);
  // inside the plate's lit and shaded edges the two buttons are mirror images
  for (int y = 2; y < 13; ++y)
    for (int x = 2; x < 21; ++x) EXPECT_EQ(left.At(x, y), right.At(22 - x, y)) << x << "," << y;
  // P_ARROW points left: its leftmost arrow column is a narrow tip, its
  // rightmost one the broad end of the shaft
  int plate = left.At(2, 2);
  auto column = [&](int x) {
    int n = 0;
    for (int y = 2; y < 13; ++y) n += left.At(x, y) != plate;
    return n;
  };
  // The bounds in the loops below stop the search on a plate without an arrow; both ends then meet
  // at column 20, whose count of 0 fails the check for a broad end.
  int first = 2, last = 20;
  while (first < last && column(first) == 0) ++first;
  while (last > first && column(last) == 0) --last;
  EXPECT_LE(column(first), 2);
  EXPECT_GE(column(last), 3);
  // Compares the shaft with a column a little left of the arrow's middle. For an arrow from 5 to
  // 17 that is column 8, which has to lie in the head.
  EXPECT_LT(column(last), column((first + last) / 2 - 3)) << "the head is broader than the shaft";
}

TEST(AssetsPictures, AppleIsFramedByTransparentPixels) {
  Picture apple = ReadPictures("APPLE.SPR", 1).at(0);
  for (auto [x, y] : {std::pair{0, 0}, {50, 0}, {0, 60}, {50, 60}}) EXPECT_EQ(apple.At(x, y), 0);
  EXPECT_NE(apple.At(25, 38), 0);
  int opaque = int(std::count_if(apple.pixels.begin(), apple.pixels.end(), [](uint8_t v) { return v != 0; }));
  // More than half of the 3111 pixels have to be opaque, that is at least 1556.
  EXPECT_GT(opaque, 51 * 61 / 2);
}

// ---- Block sprites ------------------------------------------------------------------

std::vector<Picture> BlockSet(int set) { return ReadPictures("BLOCKS" + std::to_string(set) + ".SPR", 15); }

// Averages the luminance of each pixel, not the palette numbers. Pixels of value 0 count too, as
// entry 0.
double MeanLuminance(const Picture& p, const std::array<Rgb, 256>& palette) {
  double sum = 0;
  for (uint8_t v : p.pixels) sum += Luminance(palette[v]);
  return sum / double(p.pixels.size());
}

TEST(AssetsBlocks, NineSetsOfFifteenDistinctSprites) {
  for (int set = 0; set < 9; ++set) {
    std::vector<Picture> sprites = BlockSet(set);
    ASSERT_EQ(sprites.size(), 15u) << "set " << set;
    // Kept as strings: GCC 12 at -O3 takes the comparison of two byte
    // vectors for a read past any object (-Wstringop-overread, a false alarm).
    std::set<std::string> seen;
    for (const Picture& s : sprites) {
      EXPECT_EQ(s.width, 9);
      EXPECT_EQ(s.height, 9);
      // Equal sprites collapse into one element of the set, so a final size of 15 shows that all
      // differ.
      seen.emplace(s.pixels.begin(), s.pixels.end());
    }
    EXPECT_EQ(seen.size(), 15u) << "set " << set << " repeats a sprite";
  }
  const std::vector<Picture> first = BlockSet(0), last = BlockSet(8);
  EXPECT_NE(first[4].pixels, last[4].pixels) << "a new level should change the look";
}

TEST(AssetsBlocks, TargetUsesColoursNoOtherBlockHas) {
  for (int set = 0; set < 9; ++set) {
    std::vector<Picture> sprites = BlockSet(set);
    std::set<int> others;
    for (int k = 0; k < 15; ++k)
      if (k != 13) others.insert(sprites[k].pixels.begin(), sprites[k].pixels.end());
    std::set<int> target(sprites[13].pixels.begin(), sprites[13].pixels.end());
    // Value 0 is dropped because it may occur in any sprite and is no colour of the target's own.
    target.erase(0);
    EXPECT_GE(target.size(), 8u) << "set " << set << ": too few colours to glitter";
    // Compares palette entries, not how they look. A target entry can therefore be changed without
    // altering another block of the same set.
    for (int c : target) EXPECT_EQ(others.count(c), 0u) << "set " << set << " colour " << c;
  }
}

TEST(AssetsBlocks, GameOverLettersStandOutFromTheirBackground) {
  std::array<Rgb, 256> palette = Palette();
  for (int set = 0; set < 9; ++set) {
    std::vector<Picture> sprites = BlockSet(set);
    // Sprite 11 is the background the letters stand on. The ratio below is not symmetric like
    // Contrast: letters must be lighter. A background of 0.05 asks for a letter of at least 0.15.
    double background = MeanLuminance(sprites[11], palette);
    for (int letter : {0, 1, 7, 4, 14, 6, 8, 2})
      EXPECT_GE((MeanLuminance(sprites[letter], palette) + 0.05) / (background + 0.05), 2.0)
          << "set " << set << " sprite " << letter;
  }
}

TEST(AssetsBlocks, EditorThumbnailsShowTheSpritesColours) {
  // The zone editor draws sprite k of set 8 as a 2 x 2 square of the entries
  // e-1..e+2 around thumb colour e. Four entries cannot hold the exact average
  // of a shaded sprite, but they lie close to it; a thumb of another hue
  // lies twice as far.
  std::array<Rgb, 256> palette = Palette();
  std::vector<Picture> sprites = BlockSet(8);
  for (int k = 0; k < 15; ++k) {
    if (k == 13) continue;  // the rainbow target has no single colour
    double sr = 0, sg = 0, sb = 0, n = 0;
    for (uint8_t v : sprites[k].pixels) {
      // Transparent pixels would pull the average towards black, so only opaque ones are summed
      // and counted in n.
      if (v == 0) continue;
      sr += palette[v].r, sg += palette[v].g, sb += palette[v].b, n += 1;
    }
    double tr = 0, tg = 0, tb = 0;
    // Sprite 0 has thumb colour 82, so entries 81 to 84 are averaged.
    for (int e = kThumbColours[k] - 1; e <= kThumbColours[k] + 2; ++e)
      tr += palette[e].r / 4.0, tg += palette[e].g / 4.0, tb += palette[e].b / 4.0;
    double distance = std::sqrt(std::pow(sr / n - tr, 2) + std::pow(sg / n - tg, 2) + std::pow(sb / n - tb, 2));
    // The distance is in 6-bit colour steps. Being off by 9 in each of red, green and blue gives
    // 15.6 and passes; 10 in each gives 17.3 and fails.
    EXPECT_LT(distance, 16.0) << "sprite " << k;
  }
}

// ---- Title strokes -------------------------------------------------------------------

// The pixels of a stroke's two lines lie within these end points.
std::vector<std::array<int, 4>> StrokeLines(int x1, int y1, int x2, int y2, int style) {
  // Only the low byte selects the style. Styles 4 and 184 cover the same pixels, one line and its
  // copy a row lower: 0,20 to 15,20 also gives 0,21 to 15,21.
  switch (style & 0xFF) {
    case 4:
      return {{x1, y1, x2, y2}, {x1, y1 + 1, x2, y2 + 1}};
    case 44:
      return {{x1 - 5, y1 + 4, x2 - 5, y2 + 4}, {x1 - 5, y1 + 5, x2 - 4, y2 + 5}};
    case 54:
      return {{x1, y1, x2, y2}, {x1 - 1, y1 + 1, x2 - 1, y2 + 1}};
    case 184:
      return {{x1, y1, x2, y2}, {x1, y1 + 1, x2, y2 + 1}};
  }
  // An unknown style yields no lines, which the caller's check for exactly two turns into a
  // failure.
  return {};
}

TEST(AssetsTitleStrokes, FitBothPlacesTheyAreReplayed) {
  std::vector<uint8_t> d = ReadData("TITLE.SQC");
  // A record is five words: four signed coordinates and the style.
  ASSERT_EQ(d.size() % 10, 0u);
  ASSERT_GE(d.size(), 10u * 20);
  int in_game = 0;
  for (size_t at = 0; at < d.size(); at += 10) {
    int x1 = SignedWord(d, at), y1 = SignedWord(d, at + 2), x2 = SignedWord(d, at + 4), y2 = SignedWord(d, at + 6);
    int style = Word(d, at + 8);
    std::vector<std::array<int, 4>> lines = StrokeLines(x1, y1, x2, y2, style);
    ASSERT_EQ(lines.size(), 2u) << "record " << at / 10 << " has style " << style;
    for (const auto& l : lines) {
      // start-up: 70 rows lower, on the screen
      EXPECT_TRUE(std::min(l[1], l[3]) + 70 >= 0 && std::max(l[1], l[3]) + 70 <= 199 && std::min(l[0], l[2]) >= 0 &&
                  std::max(l[0], l[2]) <= 319)
          << "record " << at / 10 << " leaves the start-up screen";
      // game: 110 left and 50 up, either above the screen or in the free
      // corner left of the next-piece box and above the status panel
      int top = std::min(l[1], l[3]) - 50, bottom = std::max(l[1], l[3]) - 50;
      int left = std::min(l[0], l[2]) - 110, right = std::max(l[0], l[2]) - 110;
      bool hidden = bottom < 0;
      bool in_corner = top >= 0 && bottom <= 60 && left >= 0 && right <= 89;
      EXPECT_TRUE(hidden || in_corner) << "record " << at / 10 << " covers the game's panels";
      // Counts lines, not records. Each stroke has two, so more than 20 means at least 11 strokes
      // in view.
      if (in_corner) ++in_game;
    }
  }
  EXPECT_GT(in_game, 20) << "the game screen should show the title";
}

// ---- Zones -----------------------------------------------------------------------------

TEST(AssetsZones, EveryZoneCanBePlayed) {
  std::vector<uint8_t> d = ReadData("BOARDS.DAT");
  ASSERT_GE(d.size(), 2u);
  int count = Word(d, 0);
  EXPECT_GE(count, 20);
  EXPECT_LE(count, 100);
  // A zone is 10 rows of 15 words, 300 bytes, after the leading count word. This check keeps the
  // cell offsets below inside the file.
  ASSERT_EQ(d.size(), 2u + 300 * size_t(count));
  for (int z = 0; z < count; ++z) {
    // Rows are 30 bytes apart: zone 0, row 2, column 3 lies at 2 + 60 + 6 = 68.
    auto cell = [&](int r, int c) { return SignedWord(d, 2 + 300 * size_t(z) + 30 * r + 2 * c); };
    bool candidate = false;
    for (int r = 0; r < 10; ++r) {
      bool full = true;
      for (int c = 0; c < 15; ++c) {
        int v = cell(r, c);
        EXPECT_TRUE(v == -1 || (v >= 0 && v <= 14)) << "zone " << z + 1 << " row " << r;
        EXPECT_NE(v, 13) << "zone " << z + 1 << " shows the target's picture as a block";
        // A single empty cell (-1) clears the flag for the row.
        full = full && v >= 0;
        // The target needs an existing block in rows 1 to 7 and columns 0 to 13; blocks in rows 0,
        // 8 and 9 or in column 14 do not count.
        if (v >= 0 && r >= 1 && r <= 7 && c <= 13) candidate = true;
      }
      EXPECT_FALSE(full) << "zone " << z + 1 << " row " << r << " is full";
    }
    EXPECT_TRUE(candidate) << "zone " << z + 1 << " has nowhere to hide the target";
  }
}

TEST(AssetsZones, GrowHarder) {
  // the first zones are low and the last ones reach high: compare the
  // average top of the stack of the first and the last quarter
  std::vector<uint8_t> d = ReadData("BOARDS.DAT");
  int count = Word(d, 0);
  // With at least 8 zones each quarter has two or more, and the two quarters cannot overlap.
  ASSERT_GE(count, 8);
  auto height = [&](int z) {
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 15; ++c)
        if (SignedWord(d, 2 + 300 * size_t(z) + 30 * r + 2 * c) >= 0) return 10 - r;
    return 0;
  };
  double first = 0, last = 0;
  for (int i = 0; i < count / 4; ++i) first += height(i), last += height(count - 1 - i);
  // These are sums, so the margin of 3 rows is multiplied by the number of zones compared. With 20
  // zones, 5 a side, the last sum must be more than 15 higher.
  EXPECT_GT(last, first + 3.0 * (count / 4));
}

// ---- High scores -------------------------------------------------------------------------

TEST(AssetsHighScores, TenRowsFromTheBestDown) {
  std::vector<uint8_t> d = ReadData("BLOKZAP.SCO");
  size_t at = 0;
  // The largest unsigned long, so the first row passes whatever its score.
  unsigned long previous = ~0ul;
  for (int row = 0; row < 10; ++row) {
    int l1 = Word(d, at);
    // The length must be checked before the string is built from unchecked iterators. Nine digits
    // at most also keep stoul in range.
    ASSERT_TRUE(l1 >= 1 && l1 <= 9) << "row " << row;
    std::string score(d.begin() + at + 2, d.begin() + at + 2 + l1);
    at += 2 + l1;
    int l2 = Word(d, at);
    ASSERT_TRUE(l2 >= 1 && l2 <= 13) << "row " << row;
    std::string name(d.begin() + at + 2, d.begin() + at + 2 + l2);
    // Both strings carry their own length, so rows differ in size and at must advance by what was
    // read. A 5-digit score and an 8-letter name take 7 + 10 + 4 = 21 bytes.
    at += 2 + l2;
    int zone = SignedWord(d, at), set = SignedWord(d, at + 2);
    at += 4;
    EXPECT_EQ(score.find_first_not_of("0123456789"), std::string::npos) << score;
    // Equal scores may follow each other; only a rise fails.
    EXPECT_LE(std::stoul(score), previous) << "row " << row;
    previous = std::stoul(score);
    for (char c : name) EXPECT_TRUE(!std::islower(static_cast<unsigned char>(c)) && c >= 32 && c < 127) << name;
    EXPECT_GE(zone, 1);
    EXPECT_TRUE(set >= 0 && set <= 2);
  }
  // Nothing may follow the tenth row.
  EXPECT_EQ(at, d.size());
}

}  // namespace
