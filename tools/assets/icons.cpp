// The desktop icons of the game and the zone editor, drawn from the title
// picture: the game's shows its B and Z on a dark plate, the editor's its Z
// on the plate ruled as the editor's grid. Each is drawn at 64 x 64; larger
// sizes are whole multiples of it, smaller ones its average over each pixel.
// The web pages get the game's at 192 and 512 and a maskable one: the plate
// at 320 on the game's black 512 x 512, so that a launcher's mask, which
// keeps at least the circle of 80 % of the icon about its centre, leaves
// the plate whole.
#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

constexpr int kMaster = 64;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..255, not premultiplied
};
using Image = std::vector<Rgba>;  // kMaster x kMaster

Rgba Colour(const Rgb& c) {
  auto eight = [](int v) { return std::lround(std::min(v, 63) * 255.0 / 63); };
  return {double(eight(c.r)), double(eight(c.g)), double(eight(c.b)), 255};
}

// The plate: a square with rounded corners, a lighter rim, optionally ruled.
Image Plate(bool ruled) {
  Image image(kMaster * kMaster);
  const double radius = 10, inner = kMaster / 2.0 - radius;
  for (int y = 0; y < kMaster; ++y)
    for (int x = 0; x < kMaster; ++x) {
      // Distance outside the rounded square, from the centre of the pixel.
      const double dx = std::max(std::abs(x + 0.5 - kMaster / 2.0) - inner, 0.0);
      const double dy = std::max(std::abs(y + 0.5 - kMaster / 2.0) - inner, 0.0);
      const double edge = std::hypot(dx, dy) - radius;
      Rgba& p = image[size_t(y) * kMaster + x];
      if (edge > 0.5) continue;
      p = edge > -2.5 ? Rgba{88, 104, 220, 255} : Rgba{18, 18, 44, 255};
      if (ruled && edge <= -2.5 && ((x - 4) % 8 == 0 || (y - 4) % 8 == 0)) p = {52, 58, 96, 255};
      p.a = 255 * std::clamp(0.5 - edge, 0.0, 1.0);  // a soft outer edge
    }
  return image;
}

// Letter n of the title (its face and its depth) with its top-left at (x, y).
// Each letter spans 28 columns, the first and the last shared with its
// neighbours' depth and face: there only the letter's own colours count.
void PutLetter(Image& image, const Picture& title, const Palette& palette, int n, int x, int y) {
  const int left = n * 27, top = 3, width = 28, height = 45;
  bool own[256] = {};
  for (int j = 0; j < height; ++j)
    for (int i = 1; i < width - 1; ++i) own[title.At(left + i, top + j)] = true;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const uint8_t c = title.At(left + i, top + j);
      const bool shared = i == 0 || i == width - 1;
      if (c != 0 && (!shared || own[c]) && x + i < kMaster && y + j < kMaster) {
        image[size_t(y + j) * kMaster + x + i] = Colour(palette[c]);
      }
    }
}

// The master at size x size: blocks of whole pixels when it is a multiple,
// else the area average of the master over each pixel.
std::vector<uint8_t> Resize(const Image& master, int size) {
  std::vector<uint8_t> out(size_t(size) * size * 4);
  for (int ty = 0; ty < size; ++ty)
    for (int tx = 0; tx < size; ++tx) {
      // Each output pixel covers kMaster x kMaster cells of a master enlarged
      // size times; the cells are counted per master pixel.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = ty * kMaster; sy < (ty + 1) * kMaster; sy += 1) {
        const int my = sy / size;
        for (int sx = tx * kMaster; sx < (tx + 1) * kMaster;) {
          const int mx = sx / size;
          const int run = std::min((mx + 1) * size, (tx + 1) * kMaster) - sx;
          const Rgba& p = master[size_t(my) * kMaster + mx];
          const double w = run * p.a;
          r += p.r * w;
          g += p.g * w;
          b += p.b * w;
          a += w;
          sx += run;
        }
      }
      uint8_t* o = &out[(size_t(ty) * size + tx) * 4];
      const double cells = double(kMaster) * kMaster;
      if (a > 0) {
        o[0] = uint8_t(std::lround(r / a));
        o[1] = uint8_t(std::lround(g / a));
        o[2] = uint8_t(std::lround(b / a));
      }
      o[3] = uint8_t(std::lround(a / cells));
    }
  return out;
}

}  // namespace

void WriteIcons(const fs::path& data_dir, const fs::path& out_dir) {
  const Palette palette = ReadPaletteFile(data_dir / "BLOKZAP.PAL");
  const Picture title = ReadPictureFile(data_dir / "TITLE.SPR");
  if (title.width < 7 * 27 || title.height < 48) throw SourceError("TITLE.SPR is too small");

  Image game = Plate(false);
  PutLetter(game, title, palette, 0, 3, 9);   // B
  PutLetter(game, title, palette, 4, 33, 9);  // Z
  Image editor = Plate(true);
  PutLetter(editor, title, palette, 4, 18, 9);

  for (int size : kIconSizes) {
    const fs::path dir = out_dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(dir);
    WritePng(dir / "blokzap.png", size, size, Resize(game, size), true);
    WritePng(dir / "blokzap-editor.png", size, size, Resize(editor, size), true);
  }

  const fs::path web = out_dir / "web";
  fs::create_directories(web);
  WritePng(web / "icon-192.png", 192, 192, Resize(game, 192), true);
  WritePng(web / "icon-512.png", 512, 512, Resize(game, 512), true);
  constexpr int kMaskable = 512, kPlate = 320, kAt = (kMaskable - kPlate) / 2;
  const std::vector<uint8_t> plate = Resize(game, kPlate);
  std::vector<uint8_t> maskable(size_t(kMaskable) * kMaskable * 4, 0);
  for (size_t i = 3; i < maskable.size(); i += 4) maskable[i] = 255;
  for (int y = 0; y < kPlate; ++y)
    for (int x = 0; x < kPlate; ++x) {
      const uint8_t* p = &plate[(size_t(y) * kPlate + x) * 4];
      uint8_t* o = &maskable[(size_t(y + kAt) * kMaskable + x + kAt) * 4];
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::lround(p[c] * p[3] / 255.0));  // over black
    }
  WritePng(web / "icon-maskable-512.png", kMaskable, kMaskable, maskable, true);
}

}  // namespace assets
