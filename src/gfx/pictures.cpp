// Picture files (.SPR) and picture copies to and from the screen.
//
// A .SPR file holds pictures back to back, each as two dimension words and
// then their product of pixel bytes. Only the 16-bit product matters here.
// Every drawing keeps to what the picture's buffer holds: a pixel beyond it
// is drawn as colour 0.
#include "gfx/pictures.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/fatal.h"

namespace bz {

namespace {

// Reads one picture record from an open file into a fresh buffer. The
// buffer starts zeroed, so pixels a short file does not hold are colour 0.
// A product of 0 needs no memory: if the host gives no buffer for it, the
// picture is simply empty and draws as colour 0.
Picture ReadPicture(DosFile& file, const char* variable) {
  uint16_t first = file.ReadWord();
  uint16_t second = file.ReadWord();
  // Counted in 32 bits and cut to 16: the product of two words wraps.
  uint16_t size = static_cast<uint16_t>(uint32_t{first} * second);
  auto* pixels = static_cast<uint8_t*>(Allocate(size));
  if (!pixels) {
    if (size != 0) FatalMemoryError(variable, size);
    return Picture{};
  }
  std::memset(pixels, 0, size);
  file.ReadBlock(pixels, size);
  return Picture{pixels, size};
}

inline uint8_t PixelAt(const Picture& picture, int64_t index) {
  if (!picture.pixels || index < 0 || index >= picture.size) return 0;
  return picture.pixels[index];
}

inline void Put(int x, int y, uint8_t colour) {
  if (x < 0 || x >= Host::kScreenWidth || y < 0 || y >= Host::kScreenHeight) return;
  Vga()[y * Host::kScreenWidth + x] = colour;
}

// The indices [lo, hi) of 0..count whose cells, scale pixels wide from
// origin + scale * i on, reach into 0..limit - 1.
void VisibleRange(int origin, int count, int scale, int limit, int& lo, int& hi) {
  lo = origin < 0 ? -origin / scale : 0;
  hi = origin > limit - 1 ? 0 : (limit - 1 - origin) / scale + 1;
  if (hi > count) hi = count;
}

}  // namespace

Picture LoadSingleSpr(const char* name) {
  auto file = OpenRead(name);
  if (!file) FatalFileError(name, "Reading");
  Picture picture = ReadPicture(*file, "tbuffer in LoadSingleSpr");
  file->Close();
  return picture;
}

void LoadBlockSprites(int count) {
  if (count > 15) count = 15;  // blockpic holds 15 sprites a set
  for (int n = 0; n < 9; ++n) {
    char name[] = "BLOCKS0.SPR";
    name[6] = static_cast<char>('0' + n);
    auto file = OpenRead(name);
    if (!file) FatalFileError(name, "Reading");
    for (int i = 0; i < count; ++i) gfx.blockpic[n][i] = ReadPicture(*file, "blockpic[n][i] from disk");
    file->Close();
  }
}

uint32_t PutPicture(const Picture& picture, int16_t x, int16_t y, int16_t width, int16_t height) {
  uint32_t pixels = static_cast<uint32_t>(width * height);
  if (width <= 0 || height <= 0) return pixels;
  int scale = gfx.blit_mode == 2 ? 2 : 1;
  // Only the pixels that can land on the screen are visited; the rest would
  // be dropped anyway.
  int r0, r1, c0, c1;
  VisibleRange(y, height, scale, Host::kScreenHeight, r0, r1);
  VisibleRange(x, width, scale, Host::kScreenWidth, c0, c1);
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      uint8_t p = PixelAt(picture, static_cast<int64_t>(r) * width + c);
      if (scale == 2) {
        int px = x + 2 * c, py = y + 2 * r;
        Put(px, py, p);
        Put(px + 1, py, p);
        Put(px, py + 1, p);
        Put(px + 1, py + 1, p);
      } else {
        Put(x + c, y + r, p);
      }
    }
  }
  return pixels;
}

// Screen pixels outside the screen read as colour 0; nothing is stored past
// the buffer's size.
uint32_t GetPicture(Picture& buffer, int16_t x, int16_t y, int16_t width, int16_t height) {
  uint32_t pixels = static_cast<uint32_t>(width * height);
  if (width <= 0 || height <= 0 || !buffer.pixels) return pixels;
  const uint8_t* vga = Vga();
  for (int r = 0; r < height; ++r) {
    int sy = y + r;
    for (int c = 0; c < width; ++c) {
      int64_t index = static_cast<int64_t>(r) * width + c;
      if (index >= buffer.size) return pixels;
      int sx = x + c;
      bool on = sx >= 0 && sx < Host::kScreenWidth && sy >= 0 && sy < Host::kScreenHeight;
      buffer.pixels[index] = on ? vga[sy * Host::kScreenWidth + sx] : 0;
    }
  }
  return pixels;
}

void DrawApple(int16_t x, int16_t y) {
  for (int r = 0; r < 61; ++r) {
    for (int c = 0; c < 51; ++c) {
      uint8_t p = PixelAt(gfx.applepic, r * 51 + c);
      if (p != 0) Put(x + c, y + r, p);
    }
  }
}

}  // namespace bz
