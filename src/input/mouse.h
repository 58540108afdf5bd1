// The mouse driver interface: start-up, pointer, position and buttons.
#pragma once

#include <cstdint>

namespace bz {

// The input subsystem's data, written only by src/input, but for
// mouse_present: the program's copy of what the mouse start-up answered,
// kept by the start-up (of the game or of the editor) and read by the waits.
struct InputState {
  int16_t mouse_present = 0;
  int16_t mouse_active = 0;
  int16_t pointer_shown = 0;
  int16_t mouse_x = 0;
  int16_t mouse_y = 0;
};

extern InputState inp;

int16_t MouseStart(int16_t required);
// One driver call; returns the ax the driver hands back (the reset's answer).
uint16_t MouseCall(uint16_t function, uint16_t& b, uint16_t& c, uint16_t& d);
void ShowPointer(int16_t restore_only);
void HidePointer(int16_t keep_flag);
void MousePosition(int16_t& x, int16_t& y);
uint16_t MouseButtons();
int16_t MousePressed(int16_t button);
int16_t MouseReleased(int16_t button);
int16_t MouseInside(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

}  // namespace bz
