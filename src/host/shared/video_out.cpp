/*
 * Builds true-colour pixels in steps: the DAC becomes a table of 256 colours, display memory is
 * looked up in it, and the arrow is then drawn into the finished frame.
 */
#include "host/shared/video_out.h"

#include "platform/platform.h"

namespace bz {

namespace {

// The driver's default arrow: where a bit of the screen mask is 0 the pixel
// is cleared, where a bit of the pointer mask is 1 it is then inverted.
constexpr uint16_t kScreenMask[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF,
                                      0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x10FF,
                                      0x30FF, 0xF87F, 0xF87F, 0xFC3F};
// Row 1 shows how the masks combine: 0x1FFF clears the three leftmost pixels and 0x4000 inverts
// the middle one, giving black, white, black.
constexpr uint16_t kPointerMask[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
                                       0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
                                       0x0600, 0x0300, 0x0300, 0x0000};

}  // namespace

uint8_t DacComponentTo8Bit(uint8_t v) {
  if (v > 63) v = 63;
  // Adding 31 rounds to nearest: 32 gives 8191 / 63 = 130, where plain division would give 129.
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

void DacToArgb(const uint8_t* dac, uint32_t* argb) {
  for (int i = 0; i < 256; ++i) {
    argb[i] = 0xFF000000u | static_cast<uint32_t>(DacComponentTo8Bit(dac[3 * i])) << 16 |
              static_cast<uint32_t>(DacComponentTo8Bit(dac[3 * i + 1])) << 8 |
              DacComponentTo8Bit(dac[3 * i + 2]);
  }
}

void ConvertFrame(const uint8_t* vga, const uint32_t* argb, uint32_t* out) {
  for (int i = 0; i < Host::kScreenBytes; ++i) out[i] = argb[vga[i]];
}

void DrawPointer(uint32_t* frame, int x, int y) {
  for (int row = 0; row < 16; ++row) {
    int py = y + row;
    // Clipping goes pixel by pixel, so a tip outside the picture still draws the part that reaches
    // in.
    if (py < 0 || py >= Host::kScreenHeight) continue;
    for (int col = 0; col < 16; ++col) {
      int px = x + col;
      if (px < 0 || px >= Host::kScreenWidth) continue;
      uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
      uint32_t& p = frame[py * Host::kScreenWidth + px];
      if (!(kScreenMask[row] & bit)) p = 0xFF000000u;
      // Must follow the clearing, since white is inverted black; the alpha byte stays 0xFF.
      if (kPointerMask[row] & bit) p ^= 0x00FFFFFFu;
    }
  }
}

}  // namespace bz
