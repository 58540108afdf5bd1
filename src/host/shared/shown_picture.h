// What a window shows of the machine: display memory through the DAC, black
// in text mode, with the mouse driver's pointer laid over it. This keeps the
// true-colour picture last shown and finds what differs from it now, so a
// host converts, scales and sends only the parts that changed: the glitter
// of the target block changes one 9 x 9 cell, a move of the pointer two
// 16 x 16 squares; a new palette or a mode switch changes everything.
#pragma once

#include <cstdint>
#include <vector>

#include "host/shared/picture_scaler.h"
#include "platform/platform.h"

namespace bz {

struct ScreenState {
  const uint8_t* vga;  // 64,000 bytes
  const uint8_t* dac;  // 768 bytes
  bool text_mode;
  bool pointer;  // the driver shows its pointer
  int pointer_x, pointer_y;  // its tip, in picture pixels
};

class ShownPicture {
 public:
  static constexpr int kWidth = Host::kScreenWidth;
  static constexpr int kHeight = Host::kScreenHeight;
  // More changed areas than this are sent as the one rectangle around them.
  static constexpr size_t kMaxAreas = 8;

  // Pixels as 0xAARRGGBB, or with red and blue swapped (0xAABBGGRR).
  explicit ShownPicture(bool swap_red_blue = false) : swap_red_blue_(swap_red_blue) {}
  void SetSwapRedBlue(bool swap);

  // Forget what was shown: the next look finds everything changed.
  void Invalidate() { valid_ = false; }

  // Compares the screen with what was shown; the areas that differ (picture
  // pixels) are in changes() afterwards. True when there are any.
  bool Look(const ScreenState& screen);
  const std::vector<Rect>& changes() const { return changes_; }

  // Brings the true-colour picture up to the screen in the changed areas,
  // which then count as shown. Call after Look with the same screen.
  void Take(const ScreenState& screen);
  const uint32_t* pixels() const { return pixels_; }

 private:
  static Rect PointerBox(int x, int y);
  void AddChange(const Rect& r);

  bool swap_red_blue_;
  bool valid_ = false;
  bool whole_ = false;
  std::vector<Rect> changes_;

  uint8_t vga_[Host::kScreenBytes] = {};
  uint8_t dac_[768] = {};
  bool text_mode_ = false;
  bool pointer_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;

  uint32_t colours_[256] = {};
  uint32_t pixels_[Host::kScreenBytes] = {};
};

}  // namespace bz
