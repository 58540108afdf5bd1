// Picture files (.SPR) and picture copies to and from the screen.
#pragma once

#include <cstdint>

#include "gfx/graphics.h"

namespace bz {

// Reads the first picture of the named file (fatal when it cannot be opened
// or no memory can be had). Pixels the file does not hold are 0.
Picture LoadSingleSpr(const char* name);
// Fills gfx.blockpic from BLOCKS0.SPR .. BLOCKS8.SPR, count (at most 15)
// pictures from each file.
void LoadBlockSprites(int count);
// Draws plain or, with gfx.blit_mode 2, double size. Pixels beyond what the
// picture holds are drawn as 0. Returns width * height.
uint32_t PutPicture(const Picture& picture, int16_t x, int16_t y, int16_t width, int16_t height);
// Copies a screen rectangle into buffer (never past buffer.size bytes).
uint32_t GetPicture(Picture& buffer, int16_t x, int16_t y, int16_t width, int16_t height);
// gfx.applepic at (x, y), 51 x 61, colour 0 transparent.
void DrawApple(int16_t x, int16_t y);

}  // namespace bz
