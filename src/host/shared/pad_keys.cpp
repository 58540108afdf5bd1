#include "host/shared/pad_keys.h"

#include "host/shared/pc_key_table.h"

namespace bz {

namespace {

// The PC key of each control, in the order of PadButton, then the stick's
// left, right, up and down.
constexpr PcKey kPadKeys[] = {
    {0x1C, false},  // A: Enter
    {0x04, false},  // B: 3
    {0x02, false},  // X: 1
    {0x03, false},  // Y: 2
    {0x01, false},  // Back: Esc
    {0x19, false},  // Start: P
    {0x48, true},   // d-pad: the grey arrows
    {0x50, true},
    {0x4B, true},
    {0x4D, true},
    {0x4B, true},   // stick: left, right, up, down
    {0x4D, true},
    {0x48, true},
    {0x50, true},
};

}  // namespace

PadKeys::PadKeys(PcKeyboard& keyboard) : keys_(keyboard, kPadKeys) {}

void PadKeys::Button(PadButton button, bool down, uint32_t ms) {
  keys_.Hold(static_cast<int>(button), down, ms);
}

void PadKeys::Axis(PadAxis axis, int value, uint32_t ms) {
  const int negative = axis == PadAxis::kLeftX ? kStickLeft : kStickUp;
  const int positive = axis == PadAxis::kLeftX ? kStickRight : kStickDown;
  const int sources[2] = {negative, positive};
  const int amounts[2] = {value < 0 ? -value : 0, value > 0 ? value : 0};
  // Letting go first: a flick across the middle lets go of one side before
  // the other is pressed.
  for (int i = 0; i < 2; ++i) {
    if (keys_.Held(sources[i]) && amounts[i] < kReleaseBelow) keys_.Hold(sources[i], false, ms);
  }
  for (int i = 0; i < 2; ++i) {
    if (!keys_.Held(sources[i]) && amounts[i] >= kPressAt) keys_.Hold(sources[i], true, ms);
  }
}

}  // namespace bz
