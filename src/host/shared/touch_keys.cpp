/*
 * Looks a button's label up in one table and hands its index to the KeySource, which was given the
 * keys in the same order.
 */
#include "host/shared/touch_keys.h"

#include <iterator>

#include "host/shared/pc_key_table.h"

namespace bz {

namespace {

// The order must match kTouchKeys: the assertion below compares only the lengths, so two swapped
// names would press each other's keys.
constexpr std::string_view kNames[] = {"Left", "Right", "Down", "Turn", "Enter", "Esc", "Pause",
                                       "Sound", "1", "2", "3", "Y", "N", "Space", "4", "8"};
constexpr PcKey kTouchKeys[] = {
    {0x4B, true}, {0x4D, true}, {0x50, true}, {0x48, true},   // the grey arrows
    {0x1C, false}, {0x01, false},                             // Enter, Esc
    {0x19, false}, {0x1F, false},                             // P, S
    {0x02, false}, {0x03, false}, {0x04, false},              // 1, 2, 3
    {0x15, false}, {0x31, false},                             // Y, N
    {0x39, false}, {0x05, false}, {0x09, false},              // a replay's Space, 4, 8
};
static_assert(std::size(kNames) == std::size(kTouchKeys));

}  // namespace

TouchKeys::TouchKeys(PcKeyboard& keyboard) : keys_(keyboard, kTouchKeys) {}

// The match is exact, case included: "Turn" is found at index 3, which holds or lets go of key
// 0x48.
bool TouchKeys::Button(std::string_view name, bool down, uint32_t ms) {
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) {
      keys_.Hold(static_cast<int>(i), down, ms);
      return true;
    }
  }
  return false;
}

}  // namespace bz
