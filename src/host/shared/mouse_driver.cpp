/*
 * Keeps the pointer, the buttons and a counter per button for presses and releases, which the host
 * feeds through Move, Press and Release and the program reads through Call. Call takes its
 * function number in ax and answers in the same registers.
 */
#include "host/shared/mouse_driver.h"

namespace bz {

void MouseDriver::Move(int x, int y) {
  x_ = x < 0 ? 0 : (x > kMaxX ? kMaxX : x);
  y_ = y < 0 ? 0 : (y > kMaxY ? kMaxY : y);
}

void MouseDriver::Press(int button) {
  if (button < 0 || button > 1) return;
  uint16_t bit = static_cast<uint16_t>(1u << button);
  // A repeated press without a release between is not counted twice.
  if (buttons_ & bit) return;
  buttons_ |= bit;
  Counter& c = presses_[button];
  // The count stops at 0xFFFF instead of wrapping to 0, while the position still follows the
  // latest press.
  if (c.count < 0xFFFF) ++c.count;
  c.x = x_;
  c.y = y_;
}

void MouseDriver::Release(int button) {
  if (button < 0 || button > 1) return;
  uint16_t bit = static_cast<uint16_t>(1u << button);
  if (!(buttons_ & bit)) return;
  buttons_ &= static_cast<uint16_t>(~bit);
  Counter& c = releases_[button];
  if (c.count < 0xFFFF) ++c.count;
  c.x = x_;
  c.y = y_;
}

void MouseDriver::Call(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  switch (ax) {
    case 0:  // reset: pointer hidden, counts cleared, centre of the screen
      // Buttons held during a reset stay held, as buttons_ is not touched.
      cursor_level_ = -1;
      for (auto& c : presses_) c = Counter{};
      for (auto& c : releases_) c = Counter{};
      x_ = 320;
      y_ = 100;
      ax = 0xFFFF;
      bx = 2;
      break;
    case 1:
      // Hides add up: two from -1 give -3, and three shows bring it back to 0, where further shows
      // change nothing.
      if (cursor_level_ < 0) ++cursor_level_;
      break;
    case 2:
      --cursor_level_;
      break;
    case 3:
      bx = buttons_;
      cx = static_cast<uint16_t>(x_);
      dx = static_cast<uint16_t>(y_);
      break;
    case 4:  // the pointer to (cx, dx)
      Move(cx, dx);
      break;
    case 5:
    case 6: {
      // The table must be picked before ax is overwritten with the button state.
      Counter* table = ax == 5 ? presses_ : releases_;
      int button = bx;
      ax = buttons_;
      if (button > 1) {
        bx = 0;
        break;
      }
      Counter& c = table[button];
      bx = c.count;
      cx = static_cast<uint16_t>(c.x);
      dx = static_cast<uint16_t>(c.y);
      // Reading uses up the count, but the position stays for the next call.
      c.count = 0;
      break;
    }
    default:
      break;
  }
}

}  // namespace bz
