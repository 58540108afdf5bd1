// src/gfx/ -- drawing: the primitives and viewports, picture files and
// copies, the palette and its fades, the title strokes and the game's
// backdrop. May use data/ and the seam (platform/).
//
// The graphics subsystem's data: viewports and text windows, the loaded
// pictures and the palette. Written only by the routines of src/gfx (and by
// the zone editor, which sets blit_mode around one enlarged drawing).
#pragma once

#include <cstdint>

namespace bz {

struct Viewport {
  uint16_t left = 0;    // smallest x inside
  uint16_t right = 0;   // largest x inside
  uint8_t top = 0;      // smallest y inside
  uint8_t bottom = 0;   // largest y inside
  uint8_t colour = 0;   // written by the clipped primitives
  uint8_t spare8 = 0;
  uint16_t spare16a = 0;
  uint16_t spare16b = 0;
};

struct TextWindow {
  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  uint8_t foreground = 0, background = 0;
  uint8_t cursor_column = 0, cursor_row = 0;
};

// A picture in memory: palette indices row by row, no header. The drawing
// code supplies width and height; size is what the buffer really holds, so
// that no drawing ever reads past it.
struct Picture {
  uint8_t* pixels = nullptr;
  uint32_t size = 0;
};

struct GfxState {
  TextWindow textwindows[4];
  uint8_t cur_textwindow = 0;
  Viewport viewports[4];
  uint8_t cur_viewport = 0;

  Picture blockpic[9][15];  // set n, sprite i: the i-th picture of BLOCKSn.SPR
  Picture applepic;
  Picture p_arrow;          // P_ARROW.SPR, the editor's previous-zone button
  Picture n_arrow;          // N_ARROW.SPR, the editor's next-zone button
  int16_t blit_mode = 0;    // 2: PutPicture draws double size

  uint8_t palette[768] = {};  // red, green, blue per entry, 0..63
};

extern GfxState gfx;

}  // namespace bz
