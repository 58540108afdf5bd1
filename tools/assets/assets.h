// blokzap-assets: builds every data file of BLOKZAP from the readable sources
// in assets/ (palette ramps, text-art font and zones, block kinds, stroke
// list, high scores) and the small drawing procedures in this folder.
//
// Everything here is deterministic: no clock, no unseeded random, so two runs
// write the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

namespace fs = std::filesystem;

// A build error: the message names the source file and line when it has one.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Rgb {
  int r = 0, g = 0, b = 0;  // DAC values 0..63
};
using Palette = std::array<Rgb, 256>;

// A picture: width x height palette indices, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Picture() = default;
  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t At(int x, int y) const { return Inside(x, y) ? pixels[size_t(y) * width + x] : 0; }
  void Set(int x, int y, int colour) {
    if (Inside(x, y)) pixels[size_t(y) * width + x] = uint8_t(colour);
  }
};

// ---- Source text ----------------------------------------------------------
struct SourceLine {
  int number = 0;    // 1-based line number in the file
  std::string text;  // without the line end
};
// All lines of a text file (a missing file is a SourceError).
std::vector<SourceLine> ReadLines(const fs::path& file);
// The line with a trailing '#' comment and surrounding blanks removed.
std::string StripComment(const std::string& text);
std::vector<std::string> SplitWords(const std::string& text);
// Parses a whole decimal number (optionally signed); throws on anything else.
int ParseInt(const std::string& word, const fs::path& file, int line);
[[noreturn]] void Fail(const fs::path& file, int line, const std::string& message);

// ---- Binary output ----------------------------------------------------------
class Bytes {
 public:
  void Byte(int value) { data_.push_back(uint8_t(value)); }
  void Word(int value) {  // 16-bit little-endian
    Byte(value & 0xFF);
    Byte((value >> 8) & 0xFF);
  }
  void Append(const std::vector<uint8_t>& more) { data_.insert(data_.end(), more.begin(), more.end()); }
  void Text(const std::string& text) { data_.insert(data_.end(), text.begin(), text.end()); }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};
void WriteFile(const fs::path& file, const std::vector<uint8_t>& data);
std::vector<uint8_t> ReadFileBytes(const fs::path& file);
// A picture record of a .SPR file: width word, height word, pixels.
void AppendPicture(Bytes& out, const Picture& picture);

// ---- The data files --------------------------------------------------------
// Palette: assets/palette.txt -> 256 colours.
Palette LoadPaletteSource(const fs::path& file);
std::vector<uint8_t> PaletteFileBytes(const Palette& palette);  // BLOKZAP.PAL

// Font: assets/font.txt -> BLOKZAP.FNT.
constexpr int kGlyphSize = 10;
constexpr int kGlyphCount = 224;  // codes 32..255
constexpr int kFontBase = 56;     // glyph pixels are colours relative to this
struct Font {
  // glyph of code c at glyphs[c - 32], 100 bytes, 0 = background
  std::array<std::array<uint8_t, kGlyphSize * kGlyphSize>, kGlyphCount> glyphs{};
  int shades = 0;  // number of shades the glyphs use (56 .. 56 + shades - 1)
};
Font LoadFontSource(const fs::path& file);
std::vector<uint8_t> FontFileBytes(const Font& font);

// Block sprites: assets/blocks.txt (kind colours, emblems, set styles).
constexpr int kBlockSize = 9;
constexpr int kKinds = 15;
constexpr int kSets = 9;
struct BlockKinds {
  // per kind: 8 palette indices from the brightest (0) to the darkest (7)
  std::array<std::array<uint8_t, 8>, kKinds> shades{};
  // per kind: a 5 x 5 emblem, true where the pattern is
  std::array<std::array<std::array<bool, 5>, 5>, kKinds> emblem{};
  std::array<std::string, kSets> set_styles;
  int target_kind = 13;
  int target_first = 243;  // the glitter ramp the target is drawn in
  int target_count = 13;
};
BlockKinds LoadBlockSource(const fs::path& file);
// The 15 sprites of one set.
std::array<Picture, kKinds> DrawBlockSet(const BlockKinds& kinds, int set);
std::vector<uint8_t> BlockFileBytes(const std::array<Picture, kKinds>& sprites);

// Pictures drawn by procedures.
Picture DrawTitlePicture(const BlockKinds& kinds, const Font& font);  // 189 x 84
Picture DrawArrow(bool pointing_left);              // 23 x 15
Picture DrawApple();                                // 51 x 61, 0 transparent

// Title strokes: assets/title_strokes.txt -> TITLE.SQC.
struct Stroke {
  int x1, y1, x2, y2, style;
};
std::vector<Stroke> LoadStrokeSource(const fs::path& file);
std::vector<uint8_t> StrokeFileBytes(const std::vector<Stroke>& strokes);

// Zones: assets/zones.txt -> BOARDS.DAT.
constexpr int kZoneRows = 10;
constexpr int kZoneColumns = 15;
using Zone = std::array<std::array<int16_t, kZoneColumns>, kZoneRows>;
std::vector<Zone> LoadZoneSource(const fs::path& file);
std::vector<uint8_t> ZoneFileBytes(const std::vector<Zone>& zones);

// High scores: assets/scores.txt -> BLOKZAP.SCO.
struct ScoreRow {
  std::string score;
  std::string name;
  int zone = 1;
  int set = 0;
};
std::vector<ScoreRow> LoadScoreSource(const fs::path& file);
std::vector<uint8_t> ScoreFileBytes(const std::vector<ScoreRow>& rows);

// Builds every data file from the sources folder into the output folder.
void BuildAll(const fs::path& sources, const fs::path& output);

// ---- Preview ---------------------------------------------------------------
// Writes PNG sheets of the built data files of data_dir into out_dir.
void WritePreviews(const fs::path& data_dir, const fs::path& out_dir);
// Writes an RGB picture (3 bytes per pixel), or with alpha an RGBA one (4
// bytes per pixel), as a PNG file.
void WritePng(const fs::path& file, int width, int height, const std::vector<uint8_t>& pixels,
              bool alpha = false);
// The built palette file and a built single-picture file, read back.
Palette ReadPaletteFile(const fs::path& file);
Picture ReadPictureFile(const fs::path& file);

// ---- Icons -----------------------------------------------------------------
// Writes the desktop icons of the game and the zone editor, drawn from the
// built title picture and palette of data_dir, as
// out_dir/<size>x<size>/apps/blokzap{,-editor}.png.
void WriteIcons(const fs::path& data_dir, const fs::path& out_dir);
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace assets
