#include "input/mouse.h"

#include "platform/dos.h"

namespace bz {

InputState inp;

namespace {

// Driver function numbers of interrupt 33h.
constexpr uint16_t kResetDriver = 0;
constexpr uint16_t kShowCursor = 1;
constexpr uint16_t kHideCursor = 2;
constexpr uint16_t kGetState = 3;
constexpr uint16_t kPressInfo = 5;
constexpr uint16_t kReleaseInfo = 6;

// The driver counts x from 0 to 639 across the 320 pixels of the screen.
void StorePosition(uint16_t driver_x, uint16_t driver_y) {
  inp.mouse_x = static_cast<int16_t>(driver_x >> 1);
  inp.mouse_y = static_cast<int16_t>(driver_y);
}

// Functions 5 and 6: presses or releases of one button since the last ask.
int16_t ButtonCount(uint16_t function, int16_t button) {
  if (!inp.mouse_active) return 0;
  uint16_t b = static_cast<uint16_t>(button);
  uint16_t c = 0;
  uint16_t d = 0;
  MouseCall(function, b, c, d);
  StorePosition(c, d);
  return b != 0 ? 1 : 0;
}

}  // namespace

uint16_t MouseCall(uint16_t function, uint16_t& b, uint16_t& c, uint16_t& d) {
  uint16_t a = function;
  host().MouseCall(a, b, c, d);
  return a;
}

int16_t MouseStart(int16_t required) {
  inp.mouse_active = 0;
  if (!MouseDriverPresent()) {
    if (required) {
      SetTextMode();
      PrintText("Mouse driver NOT installed\n");
      PrintText("Some options of BLOKZAP cannot work without a mouse.\n");
      PrintText("Program aborted\n");
      Exit(1);
    }
    return 0;
  }
  HidePointer(1);
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
  if (MouseCall(kResetDriver, b, c, d) != 0) inp.mouse_active = 1;
  if (!inp.mouse_active && required) {
    SetTextMode();
    PrintText("ERROR activating mouse ...\n");
    Exit(1);
  }
  return inp.mouse_active;
}

// Without a working driver there is no pointer: showing and hiding do nothing.
void ShowPointer(int16_t restore_only) {
  if (!inp.mouse_active) return;
  if (restore_only && !inp.pointer_shown) return;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
  MouseCall(kShowCursor, b, c, d);
  inp.pointer_shown = 1;
}

void HidePointer(int16_t keep_flag) {
  if (!inp.mouse_active) return;
  if (!inp.pointer_shown) return;  // never ask the driver to hide twice
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
  MouseCall(kHideCursor, b, c, d);
  if (!keep_flag) inp.pointer_shown = 0;
}

// Without a mouse the last known position is handed back unchanged.
void MousePosition(int16_t& x, int16_t& y) {
  MouseButtons();
  x = inp.mouse_x;
  y = inp.mouse_y;
}

uint16_t MouseButtons() {
  if (!inp.mouse_active) return 0;
  uint16_t b = 0;
  uint16_t c = 0;
  uint16_t d = 0;
  MouseCall(kGetState, b, c, d);
  StorePosition(c, d);
  return b;
}

int16_t MousePressed(int16_t button) { return ButtonCount(kPressInfo, button); }

int16_t MouseReleased(int16_t button) { return ButtonCount(kReleaseInfo, button); }

int16_t MouseInside(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return (x1 <= inp.mouse_x && inp.mouse_x <= x2 && y1 <= inp.mouse_y && inp.mouse_y <= y2) ? 1 : 0;
}

}  // namespace bz
