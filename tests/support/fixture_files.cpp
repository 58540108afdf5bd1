/*
 * Makes the bytes of each data file from small formulas and, in the other direction, reads text
 * back from the host's pixels. The builders append to a byte vector, words through AppendWord, and
 * PutDataFolder hands the results to the host. CharAt depends on the exact glyph layout FontFile
 * writes, so the two must change together. PaletteEntry, PictureColour, BlockSeed and ZoneCell
 * give single values, so a test can work out what it expects without parsing a file.
 */
#include "support/fixture_files.h"

#include "support/headless_host.h"

namespace bz::fixture {

void AppendWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Each component stays within 0..63; entry 1, for example, is (25, 21, 57).
Rgb PaletteEntry(int i) {
  if (i == 0) return {0, 0, 0};
  // Distinct, fairly bright colours so that a dumped screen can be read.
  return {static_cast<uint8_t>((i * 5 + 20) % 64), static_cast<uint8_t>((i * 11 + 10) % 64),
          static_cast<uint8_t>((i * 17 + 40) % 64)};
}

Bytes PaletteFile() {
  Bytes out;
  for (int i = 0; i < 256; ++i) {
    Rgb e = PaletteEntry(i);
    out.push_back(e.g);  // the file stores green, blue, red
    out.push_back(e.b);
    out.push_back(e.r);
  }
  return out;
}

// Gives seed + 1 to seed + 16, each row shifted by two: (3, 7) makes 17 % 16 = 1, so seed + 2.
uint8_t PictureColour(int seed, int c, int r) {
  return static_cast<uint8_t>(seed + 1 + (c + 2 * r) % 16);
}

Bytes SprPicture(uint16_t width, uint16_t height, int seed) {
  Bytes out;
  AppendWord(out, width);
  AppendWord(out, height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) out.push_back(PictureColour(seed, c, r));
  return out;
}

// The highest seed is 16 + 14 * 14 + 8 = 220, so the brightest block pixel is 236 and
// PictureColour never wraps round to 0.
int BlockSeed(int set, int sprite) { return 16 + sprite * 14 + set; }

Bytes BlockSetFile(int set) {
  Bytes out;
  for (int i = 0; i < 15; ++i) {
    Bytes pic = SprPicture(9, 9, BlockSeed(set, i));
    out.insert(out.end(), pic.begin(), pic.end());
  }
  return out;
}

Bytes TitleSequenceFile() {
  struct Stroke {
    int16_t x1, y1, x2, y2, style;
  };
  static const Stroke strokes[] = {{60, 10, 200, 10, 4},   {60, 20, 200, 40, 44},
                                   {70, 30, 70, 60, 54},   {80, 30, 190, 30, 184},
                                   {90, 50, 150, 50, 99}};
  Bytes out;
  for (const Stroke& s : strokes) {
    AppendWord(out, static_cast<uint16_t>(s.x1));
    AppendWord(out, static_cast<uint16_t>(s.y1));
    AppendWord(out, static_cast<uint16_t>(s.x2));
    AppendWord(out, static_cast<uint16_t>(s.y2));
    AppendWord(out, static_cast<uint16_t>(s.style));
  }
  return out;
}

// Glyphs follow each other from code 32 on, 100 bytes each and row by row, with 0 for paper.
// Column 9 and the pixel at column 8 of the bottom row stay paper in every glyph, which CharAt
// relies on.
Bytes FontFile() {
  Bytes out;
  AppendWord(out, kFontWidth);
  AppendWord(out, kFontHeight);
  for (int code = 32; code < 256; ++code) {
    for (int r = 0; r < kFontHeight; ++r) {
      for (int k = 0; k < kFontWidth; ++k) {
        uint8_t v = 0;
        if (code != 32) {
          if (r < 9 && k < 9) v = 56;
          // 'A' is 65, bits 0 and 6, so its bottom row has columns 0 and 6 set.
          if (r == 9 && k < 8 && ((code >> k) & 1)) v = 56;
        }
        out.push_back(v);
      }
    }
  }
  return out;
}

// Every third column is a gap, five in each row of 15, and the gaps move with row and zone. In
// zone 0, row 5, column 0 holds block 0 and column 1 is empty.
int16_t ZoneCell(int zone, int row, int column) {
  if (row < 5) return -1;
  if ((row + column + zone) % 3 == 0) return -1;
  return static_cast<int16_t>((column + zone) % 15);
}

Bytes ZonesFile(int count) {
  Bytes out;
  // The count comes first, then 150 words per zone, row by row; an empty cell's -1 is stored as
  // 0xFFFF.
  AppendWord(out, static_cast<uint16_t>(count));
  for (int z = 0; z < count; ++z)
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 15; ++c) AppendWord(out, static_cast<uint16_t>(ZoneCell(z, r, c)));
  return out;
}

Bytes ScoreFile(const std::vector<ScoreRow>& rows) {
  Bytes out;
  for (const ScoreRow& row : rows) {
    AppendWord(out, static_cast<uint16_t>(row.score.size()));
    out.insert(out.end(), row.score.begin(), row.score.end());
    AppendWord(out, static_cast<uint16_t>(row.name.size()));
    out.insert(out.end(), row.name.begin(), row.name.end());
    AppendWord(out, static_cast<uint16_t>(row.zone));
    AppendWord(out, static_cast<uint16_t>(row.set));
  }
  return out;
}

std::vector<ScoreRow> DefaultScores() {
  static const char* const names[10] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO",
                                        "FOXTROT", "GOLF", "HOTEL", "INDIA", "JULIET"};
  std::vector<ScoreRow> rows;
  for (int i = 0; i < 10; ++i) {
    std::string score = i < 9 ? std::to_string((9 - i) * 10000) : "5";
    rows.push_back({score, names[i], static_cast<int16_t>(i + 1), static_cast<int16_t>(i % 3)});
  }
  return rows;
}

void PutDataFolder(HeadlessHost& h) {
  h.PutFile("BLOKZAP.PAL", PaletteFile());
  h.PutFile("TITLE.SPR", SprPicture(189, 84, kTitleSeed));
  h.PutFile("TITLE.SQC", TitleSequenceFile());
  h.PutFile("BOARDS.DAT", ZonesFile(10));
  h.PutFile("BLOKZAP.FNT", FontFile());
  h.PutFile("P_ARROW.SPR", SprPicture(23, 15, kPArrowSeed));
  h.PutFile("N_ARROW.SPR", SprPicture(23, 15, kNArrowSeed));
  for (int n = 0; n < 9; ++n) h.PutFile("BLOCKS" + std::to_string(n) + ".SPR", BlockSetFile(n));
  h.PutFile("APPLE.SPR", SprPicture(51, 61, kAppleSeed));
  h.PutFile("BLOKZAP.SCO", ScoreFile(DefaultScores()));
}

bool DacIsDark(const HeadlessHost& h) {
  for (uint8_t v : h.dac)
    if (v > 2) return false;
  return true;
}

namespace {

// The whole cell must fit on the 320 x 200 screen, so the last valid corner is (310, 190).
bool Inside(int x, int y) { return x >= 0 && y >= 0 && x + kFontWidth <= 320 && y + kFontHeight <= 200; }

}  // namespace

// Samples inside the 9 x 9 body. A space gives its paper colour, and a cell off the screen gives
// 0, the same as a pen of colour 0.
uint8_t PenAt(const HeadlessHost& h, int x, int y) {
  if (!Inside(x, y)) return 0;
  return h.Pixel(x + 4, y + 4);
}

// Takes one pixel as the body colour and one as the paper, then checks the rest of the cell
// against these two, so any pair of different colours can be read.
char CharAt(const HeadlessHost& h, int x, int y) {
  if (!Inside(x, y)) return kNoGlyph;
  uint8_t body = h.Pixel(x + 4, y + 4);
  uint8_t paper = h.Pixel(x + 9, y + 9);
  if (body == paper) {
    for (int r = 0; r < kFontHeight; ++r)
      for (int k = 0; k < kFontWidth; ++k)
        if (h.Pixel(x + k, y + r) != paper) return kNoGlyph;
    return ' ';
  }
  for (int r = 0; r < kFontHeight; ++r) {
    if (h.Pixel(x + 9, y + r) != paper) return kNoGlyph;
    if (r < 9) {
      for (int k = 0; k < 9; ++k)
        if (h.Pixel(x + k, y + r) != body) return kNoGlyph;
    }
  }
  // This pixel carries no code bit, so the loop below would not notice a stray colour here.
  if (h.Pixel(x + 8, y + 9) != paper) return kNoGlyph;
  int code = 0;
  for (int k = 0; k < 8; ++k) {
    uint8_t p = h.Pixel(x + k, y + 9);
    if (p == body) {
      code |= 1 << k;
    } else if (p != paper) {
      return kNoGlyph;
    }
  }
  // FontFile draws code 32 blank and nothing below it, so a body with such a code is no glyph.
  if (code < 33) return kNoGlyph;
  return static_cast<char>(code);
}

std::string TextAt(const HeadlessHost& h, int x, int y, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += CharAt(h, x + kFontWidth * i, y);
  return out;
}

}  // namespace bz::fixture
