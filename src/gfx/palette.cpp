// The palette file and the fades between screens.
//
// BLOKZAP.PAL holds 256 entries of three bytes in the order green, blue, red;
// `palette` keeps them red, green, blue, as the DAC takes them. The fades
// change only what the DAC shows, in 16 whole-table uploads.
#include "gfx/palette.h"

#include <cstring>

#include "gfx/graphics.h"
#include "platform/dos.h"
#include "platform/fatal.h"

namespace bz {

namespace {

constexpr int kSteps = 16;

// A negative delay waits nothing.
void StepWait(int16_t delay) {
  int ms = delay / 4;
  DelayMs(ms > 0 ? static_cast<uint32_t>(ms) : 0);
}

}  // namespace

void LoadPalette() {
  auto file = OpenRead("BLOKZAP.PAL");
  if (!file) FatalFileError("BLOKZAP.PAL", "Reading");
  for (int i = 0; i < 256; ++i) {
    // Past the end of a short file ReadByte gives -1, whose low byte is 255.
    uint8_t green = static_cast<uint8_t>(file->ReadByte());
    uint8_t blue = static_cast<uint8_t>(file->ReadByte());
    uint8_t red = static_cast<uint8_t>(file->ReadByte());
    gfx.palette[3 * i] = red;
    gfx.palette[3 * i + 1] = green;
    gfx.palette[3 * i + 2] = blue;
  }
  SetDacBlock(0, 256, gfx.palette);
  file->Close();
}

// The working copy lives on the stack: a fade needs no memory from the host
// and so cannot fail.
void FadeIn(int16_t delay) {
  uint8_t target[768];
  std::memcpy(target, gfx.palette, sizeof target);
  std::memset(gfx.palette, 0, sizeof gfx.palette);
  SetDacBlock(0, 256, gfx.palette);
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < 768; ++i) {
      int v = gfx.palette[i];
      int t = target[i];
      if (v < t) gfx.palette[i] = static_cast<uint8_t>(v < t - 4 ? v + 4 : v + 1);
    }
    SetDacBlock(0, 256, gfx.palette);
    StepWait(delay);
  }
  // palette keeps the values the steps reached (56 ends at 55, 63 at 61...).
}

void FadeOut(int16_t delay) {
  uint8_t saved[768];
  std::memcpy(saved, gfx.palette, sizeof saved);
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < 768; ++i) {
      uint8_t v = gfx.palette[i];
      if (v > 4) {
        gfx.palette[i] = static_cast<uint8_t>(v - 4);
      } else if (v > 0) {
        gfx.palette[i] = static_cast<uint8_t>(v - 1);
      }
    }
    SetDacBlock(0, 256, gfx.palette);
    StepWait(delay);
  }
  std::memcpy(gfx.palette, saved, sizeof saved);
}

}  // namespace bz
