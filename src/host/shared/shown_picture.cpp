#include "host/shared/shown_picture.h"

#include <algorithm>
#include <cstring>

#include "host/shared/video_out.h"

namespace bz {

void ShownPicture::SetSwapRedBlue(bool swap) {
  if (swap != swap_red_blue_) valid_ = false;
  swap_red_blue_ = swap;
}

Rect ShownPicture::PointerBox(int x, int y) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + 16, kWidth), y1 = std::min(y + 16, kHeight);
  if (x0 >= x1 || y0 >= y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void ShownPicture::AddChange(const Rect& r) {
  if (r.Empty()) return;
  changes_.push_back(r);
}

bool ShownPicture::Look(const ScreenState& s) {
  changes_.clear();
  whole_ = !valid_ || s.text_mode != text_mode_ ||
           (!s.text_mode && std::memcmp(s.dac, dac_, sizeof dac_) != 0);
  if (whole_) {
    changes_.push_back({0, 0, kWidth, kHeight});
    return true;
  }
  if (s.text_mode) return false;  // the text screen stays black

  // Runs of changed rows, each with the columns that changed in any of them.
  Rect band;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* now = s.vga + y * kWidth;
    const uint8_t* shown = vga_ + y * kWidth;
    if (std::memcmp(now, shown, kWidth) == 0) {
      AddChange(band);
      band = {};
      continue;
    }
    int x0 = 0, x1 = kWidth - 1;
    while (now[x0] == shown[x0]) ++x0;
    while (now[x1] == shown[x1]) --x1;
    band = Union(band, Rect{x0, y, x1 - x0 + 1, 1});
  }
  AddChange(band);

  const bool pointer_moved = s.pointer != pointer_ ||
                             (s.pointer && (s.pointer_x != pointer_x_ || s.pointer_y != pointer_y_));
  if (pointer_moved) {
    if (pointer_) AddChange(PointerBox(pointer_x_, pointer_y_));
    if (s.pointer) AddChange(PointerBox(s.pointer_x, s.pointer_y));
  }
  if (changes_.size() > kMaxAreas) {
    Rect all;
    for (const Rect& r : changes_) all = Union(all, r);
    changes_.assign(1, all);
  }
  return !changes_.empty();
}

void ShownPicture::Take(const ScreenState& s) {
  if (whole_) {
    DacToArgb(s.dac, colours_);
    if (swap_red_blue_) {
      for (uint32_t& c : colours_) {
        c = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
      }
    }
    std::memcpy(dac_, s.dac, sizeof dac_);
  }
  if (s.text_mode) {
    // The text screen is empty: what is printed goes to the standard output.
    std::fill(std::begin(pixels_), std::end(pixels_), 0xFF000000u);
  } else {
    // The pointer's square is made anew from display memory under it, so
    // the arrow is drawn over the picture, never over an earlier arrow.
    std::vector<Rect> areas = changes_;
    const Rect box = s.pointer ? PointerBox(s.pointer_x, s.pointer_y) : Rect{};
    if (!box.Empty()) areas.push_back(box);
    for (const Rect& r : areas) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const uint8_t* src = s.vga + y * kWidth;
        uint32_t* dst = pixels_ + y * kWidth;
        for (int x = r.x; x < r.x + r.w; ++x) dst[x] = colours_[src[x]];
      }
    }
    if (!box.Empty()) DrawPointer(pixels_, s.pointer_x, s.pointer_y);
  }
  std::memcpy(vga_, s.vga, sizeof vga_);
  text_mode_ = s.text_mode;
  pointer_ = s.pointer && !s.text_mode;
  pointer_x_ = s.pointer_x;
  pointer_y_ = s.pointer_y;
  valid_ = true;
}

}  // namespace bz
