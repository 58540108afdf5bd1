// A complete, minimal data folder made by the test itself: every file the
// start-up and the first cycle open, in valid formats, small enough to reason
// about. Use PutDataFolder(h) before StartUp() while the built data files are
// not there (or when a test wants to know every byte it reads).
//
// The fixture font is 10 x 10 and made to be read back from the screen: a
// printable character (33..255) is a 9 x 9 block in the pen colour, and its
// bottom row holds the character code in eight bits (bit k at column k, set
// bits in the pen colour); the space is all paper. TextAt() decodes it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace bz {

class HeadlessHost;

namespace fixture {

using Bytes = std::vector<uint8_t>;

constexpr int kFontWidth = 10;
constexpr int kFontHeight = 10;

// Little-endian words, appended.
void AppendWord(Bytes& out, uint16_t value);

// BLOKZAP.PAL: 256 entries stored green, blue, red; entry 0 is black. The
// red, green and blue of entry i (in the file's own order) are given by
// PaletteEntry.
struct Rgb {
  uint8_t r, g, b;
};
Rgb PaletteEntry(int i);
Bytes PaletteFile();

// One .SPR picture record (two dimension words, then the pixels), pixel
// (c, r) = colour(c, r). PictureColour is the pattern every fixture picture
// uses: seed + (c + 2r) mod 16, never 0.
uint8_t PictureColour(int seed, int c, int r);
Bytes SprPicture(uint16_t width, uint16_t height, int seed);
// BLOCKSn.SPR: 15 pictures of 9 x 9; sprite i of set n is drawn with seed
// BlockSeed(n, i).
int BlockSeed(int set, int sprite);
Bytes BlockSetFile(int set);
// Seeds of the single pictures.
constexpr int kTitleSeed = 32;
constexpr int kAppleSeed = 160;
constexpr int kPArrowSeed = 100;
constexpr int kNArrowSeed = 120;

// TITLE.SQC: a few strokes, one of each style and one of no style.
Bytes TitleSequenceFile();

// BLOKZAP.FNT: 10 x 10, the readable glyphs described above.
Bytes FontFile();

// BOARDS.DAT with count zones: rows 0..4 of a zone empty, rows 5..9 hold
// blocks with gaps, so no row is ever full.
int16_t ZoneCell(int zone, int row, int column);
Bytes ZonesFile(int count);

// BLOKZAP.SCO: the rows as given, each as length, characters, length,
// characters, zone, set.
struct ScoreRow {
  std::string score;
  std::string name;
  int16_t zone = 1;
  int16_t set = 0;
  bool operator==(const ScoreRow&) const = default;
};
inline void PrintTo(const ScoreRow& r, std::ostream* os) {
  *os << "{\"" << r.score << "\", \"" << r.name << "\", " << r.zone << ", " << r.set << "}";
}
Bytes ScoreFile(const std::vector<ScoreRow>& rows);
// Ten rows: 90000, 80000 ... 10000 and, in row 9, 5; names ALPHA, BRAVO ...;
// row i has zone i + 1 and set i % 3.
std::vector<ScoreRow> DefaultScores();

// Puts every file above into h's folder (10 zones, the default scores).
void PutDataFolder(HeadlessHost& h);

// Whether the shown colours are dark as a fade-out leaves them: every DAC
// component at most 2 (a fade-out leaves 56, 59, 60, 62 and 63 just above 0).
bool DacIsDark(const HeadlessHost& h);

// ---- Reading the fixture font back from the screen -------------------------------
// The character whose cell has its top-left corner at (x, y): ' ' for a cell
// of one colour, kNoGlyph when the cell is not a fixture glyph.
constexpr char kNoGlyph = '\x01';
char CharAt(const HeadlessHost& h, int x, int y);
// count cells from (x, y) rightwards, 10 pixels apart.
std::string TextAt(const HeadlessHost& h, int x, int y, int count);
// The colour of the body of the glyph at (x, y) (the pen it was drawn with).
uint8_t PenAt(const HeadlessHost& h, int x, int y);

}  // namespace fixture
}  // namespace bz
