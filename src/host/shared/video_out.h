// Turning display memory into a picture a modern display shows: the 6-bit
// DAC becomes 8-bit colour, each byte of display memory a 32-bit pixel, and
// the mouse driver's pointer is laid over the picture (never into display
// memory). For hosts that present the screen as true-colour pixels.
#pragma once

#include <cstdint>

namespace bz {

// One 6-bit DAC component as 8 bits: round(v * 255 / 63). A value above 63
// (a bad palette file puts them in the DAC) is shown as 63.
uint8_t DacComponentTo8Bit(uint8_t v);

// The 256 DAC entries (768 bytes, red, green, blue) as 0xFFRRGGBB pixels.
void DacToArgb(const uint8_t* dac, uint32_t* argb);

// 320 x 200 palette indices to 320 x 200 pixels through the 256 colours.
void ConvertFrame(const uint8_t* vga, const uint32_t* argb, uint32_t* out);

// The driver's arrow with its tip at screen pixel (x, y), clipped to the
// 320 x 200 picture: black edge, white inside.
void DrawPointer(uint32_t* frame, int x, int y);

}  // namespace bz
