// The bitmap font: BLOKZAP.FNT, the text colours and the drawing of glyphs.
#include "text/font.h"

#include <cstddef>

#include "gfx/pictures.h"
#include "platform/dos.h"
#include "platform/fatal.h"
#include "platform/platform.h"

namespace bz {

TextState txt;

namespace {

constexpr int kGlyphCount = 224;    // characters 32 to 255
constexpr int kGlyphsPerBlock = 8;  // the file is read in 28 blocks of 8 glyphs
// A glyph may hold as many pixels as glyph_bytes can count.
constexpr int32_t kMaxGlyphBytes = 32767;

bool SizeIsSound(int16_t width, int16_t height) {
  return width > 0 && height > 0 && int32_t{width} * height <= kMaxGlyphBytes;
}

}  // namespace

void LoadFont(const char* name, FontRecord& record) {
  auto file = OpenRead(name);
  if (!file) FatalFileError("Font file", "Reading");

  size_t n = 0;
  for (; name[n] != '\0' && n < sizeof record.fontname - 1; ++n) {
    char ch = name[n];
    record.fontname[n] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  record.fontname[n] = '\0';

  record.width = static_cast<int16_t>(file->ReadWord());
  record.height = static_cast<int16_t>(file->ReadWord());
  // The glyphs of a file whose cell is empty, negative or too big to count
  // cannot be read into a buffer of the font's own size.
  if (!SizeIsSound(record.width, record.height)) FatalFileError("Font file", "Reading the buffer");

  defaultfont_vars(record);

  const size_t block = size_t{kGlyphsPerBlock} * static_cast<size_t>(txt.glyph_bytes);
  uint8_t* into = record.fontptr;
  for (int b = 0; b < kGlyphCount / kGlyphsPerBlock; ++b) {
    if (file->ReadBlock(into, block) != block) FatalFileError("Font file", "Reading the buffer");
    into += block;
  }
  file->Close();
}

void defaultfont_vars(FontRecord& record) {
  // The buffer holds all 224 glyphs at their full size: a wider or taller
  // font than 292 pixels a glyph would wrap a 16-bit size, so the size is
  // counted in 32 bits.
  const bool sound = SizeIsSound(record.width, record.height);
  const int32_t glyph = sound ? int32_t{record.width} * record.height : 0;
  txt.glyph_bytes = static_cast<int16_t>(glyph);
  txt.font_bytes = glyph * kGlyphCount;

  if (record.fontptr != nullptr) {
    Release(record.fontptr);
    record.fontptr = nullptr;
    record.fontbase = nullptr;
    record.buffer_bytes = 0;
  }

  if (txt.font_bytes > 0) {
    record.fontptr = static_cast<uint8_t*>(Allocate(static_cast<size_t>(txt.font_bytes)));
    if (record.fontptr == nullptr) {
      FatalMemoryError("'fs->fontptr' in 'defaultfont_vars'", static_cast<uint32_t>(txt.font_bytes));
    }
    record.buffer_bytes = static_cast<uint32_t>(txt.font_bytes);
  }
  record.fontbase = record.fontptr;
  record.firstchar = 32;

  txt.pen = 0;
  txt.paper = -2;
  txt.colour_mode = 254;
}

void SetFont(FontRecord& record) { txt.fs = &record; }
void SetPen(int16_t colour) { txt.pen = colour; }
void SetPaper(int16_t colour) { txt.paper = colour; }

const uint8_t* GlyphAddress(uint8_t c, const FontRecord& record) {
  if (c < 32 || record.fontptr == nullptr || record.width <= 0 || record.height <= 0) {
    return nullptr;
  }
  const uint32_t glyph = static_cast<uint32_t>(record.width) * static_cast<uint32_t>(record.height);
  const uint64_t start = uint64_t{glyph} * (c - 32u);
  if (start + glyph > record.buffer_bytes) return nullptr;
  return record.fontptr + start;
}

void DrawGlyph(const uint8_t* glyph, int16_t x, int16_t y, int16_t width, int16_t height) {
  if (glyph == nullptr || width <= 0 || height <= 0) return;

  if (txt.pen == -1 && txt.paper == -1) {
    Picture raw;
    raw.pixels = const_cast<uint8_t*>(glyph);  // PutPicture only reads it
    raw.size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    PutPicture(raw, x, y, width, height);
    return;
  }

  const uint8_t background = txt.paper == -1 ? 0 : static_cast<uint8_t>(txt.paper & 0xFF);
  const uint8_t pen = static_cast<uint8_t>(txt.pen & 0xFF);
  uint8_t* vga = Vga();
  for (int r = 0; r < height; ++r) {
    const int sy = y + r;
    const uint8_t* row = glyph + static_cast<ptrdiff_t>(r) * width;
    for (int k = 0; k < width; ++k) {
      const uint8_t v = row[k];
      uint8_t colour;
      if (v == 0) {
        colour = background;
      } else if (txt.colour_mode == 254) {
        colour = static_cast<uint8_t>(v + pen - txt.base_colour);
      } else if (txt.colour_mode == 255) {
        colour = v;
      } else {
        colour = pen;
      }
      // Text is placed on the screen by its callers; whatever falls off an
      // edge is dropped rather than wrapped onto the next row.
      const int sx = x + k;
      if (sx < 0 || sx >= Host::kScreenWidth || sy < 0 || sy >= Host::kScreenHeight) continue;
      vga[sy * Host::kScreenWidth + sx] = colour;
    }
  }
}

void DrawChar(int16_t x, int16_t y, uint8_t c) {
  if (txt.fs == nullptr) return;
  DrawGlyph(GlyphAddress(c, *txt.fs), x, y, txt.fs->width, txt.fs->height);
}

void LoadProgramFont() {
  txt.font.fontptr = nullptr;
  LoadFont("BLOKZAP.FNT", txt.font);
  SetFont(txt.font);
  txt.base_colour = 56;
}

}  // namespace bz
