// The behaviour of an interrupt 33h mouse driver in the 320x200 graphics
// mode, shared by every host: a 640 x 200 range, a show/hide counter,
// button-press and -release counts with the position of the last one.
// Hosts feed it the pointer's moves and button changes.
#pragma once

#include <cstdint>

namespace bz {

class MouseDriver {
 public:
  static constexpr int kMaxX = 639;
  static constexpr int kMaxY = 199;

  // Driver coordinates, clamped to 0..639 and 0..199.
  void Move(int x, int y);
  void Press(int button);    // 0 left, 1 right
  void Release(int button);

  // One driver call (functions 0 to 6; others change nothing).
  void Call(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);

  bool PointerVisible() const { return cursor_level_ >= 0; }
  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t Buttons() const { return buttons_; }

 private:
  struct Counter {
    uint16_t count = 0;
    int x = 0;
    int y = 0;
  };
  int x_ = 320;
  int y_ = 100;
  uint16_t buttons_ = 0;
  int cursor_level_ = -1;  // shown while 0; the reset hides it
  Counter presses_[2];
  Counter releases_[2];
};

}  // namespace bz
