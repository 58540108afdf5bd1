// src/text/ -- text on the screen: the bitmap font and its glyphs
// (font.h), formatted text with colour codes (print.h), the line editor and
// the prompt and label boxes (line_editor.h). May use gfx/, data/ and the
// seam (platform/, whose key_codes.h names the keys the line editor takes).
//
// The bitmap font (BLOKZAP.FNT), the text colours and the drawing of glyphs.
#pragma once

#include <cstdint>

namespace bz {

struct FontRecord {
  char fontname[13] = {};
  uint8_t* fontptr = nullptr;
  uint8_t* fontbase = nullptr;
  uint8_t firstchar = 0;
  int16_t width = 0;
  int16_t height = 0;
  uint32_t buffer_bytes = 0;  // what the glyph buffer really holds
};

// The text subsystem's data, written only by src/text.
struct TextState {
  FontRecord font;
  FontRecord* fs = nullptr;     // the current font
  int16_t pen = 0;
  int16_t paper = 0;
  uint8_t colour_mode = 0;      // 254 shifted, 255 raw, else solid
  uint8_t base_colour = 0;
  int16_t glyph_bytes = 0;
  int32_t font_bytes = 0;
  int8_t char_gap = 0;
  int8_t line_gap = 5;
  char format_buffer[80] = {};
  int16_t insert_mode = 1;
};

extern TextState txt;

// A character's advance in the current font: its width and the gap.
inline int CharAdvance() { return txt.fs ? txt.fs->width + txt.char_gap : 0; }

void LoadFont(const char* name, FontRecord& record);
// The program's one font: BLOKZAP.FNT into txt.font, made current, shaded
// from colour 56.
void LoadProgramFont();
void defaultfont_vars(FontRecord& record);
void SetFont(FontRecord& record);
void SetPen(int16_t colour);
void SetPaper(int16_t colour);
// The glyph of c, or nullptr when the buffer holds no whole glyph for it.
const uint8_t* GlyphAddress(uint8_t c, const FontRecord& record);
void DrawGlyph(const uint8_t* glyph, int16_t x, int16_t y, int16_t width, int16_t height);
void DrawChar(int16_t x, int16_t y, uint8_t c);

}  // namespace bz
