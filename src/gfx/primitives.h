// The drawing layer: straight into display memory, unclipped primitives with
// an explicit colour and clipped ones that use the current viewport. No
// primitive ever writes outside the 64,000 bytes of the screen.
#pragma once

#include <cstdint>

#include "gfx/graphics.h"

namespace bz {

void InitGraphics();
// Returns 0, or 1 without changing anything when index is outside 0..3.
int SetViewport(int index, int top, int left, int right, int bottom, int spare16a,
                int spare16b, int colour, int spare8);
Viewport& CurrentViewport();

void PutPixel(int16_t x, int16_t y, int colour);
void PlotPixel(int16_t x, int16_t y);
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void HLine(int16_t x1, int16_t x2, int16_t y, int colour);
void VLine(int16_t y1, int16_t y2, int16_t x, int colour);
void DrawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour);
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int colour);
void FrameBox(int16_t x, int16_t y, int16_t width, int16_t height, int fill, int first_colour,
              int colour_step, int rings);
void GradientBar(int16_t x, int16_t y, int16_t width);

}  // namespace bz
