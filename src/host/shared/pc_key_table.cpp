#include "host/shared/pc_key_table.h"

namespace bz {

namespace {

// USB HID usages of the keyboard page (0x07).
namespace usage {
constexpr uint16_t kA = 0x04, kZ = 0x1D, k1 = 0x1E, k0 = 0x27, kF1 = 0x3A, kF10 = 0x43;
}  // namespace usage

}  // namespace

std::optional<PcKey> PcKeyForLetter(char letter) {
  static constexpr uint8_t kLetterScan[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return std::nullopt;
  return PcKey{kLetterScan[letter - 'a'], false};
}

std::optional<PcKey> PcKeyForUsage(uint16_t u) {
  if (u >= usage::kA && u <= usage::kZ) return PcKeyForLetter(static_cast<char>('a' + u - usage::kA));
  if (u >= usage::k1 && u <= usage::k0) return PcKey{static_cast<uint8_t>(0x02 + (u - usage::k1)), false};
  if (u >= usage::kF1 && u <= usage::kF10) {
    return PcKey{static_cast<uint8_t>(0x3B + (u - usage::kF1)), false};
  }
  switch (u) {
    case 0x29: return PcKey{0x01, false};  // Escape
    case 0x2D: return PcKey{0x0C, false};  // - _
    case 0x2E: return PcKey{0x0D, false};  // = +
    case 0x2A: return PcKey{0x0E, false};  // Backspace
    case 0x2B: return PcKey{0x0F, false};  // Tab
    case 0x2F: return PcKey{0x1A, false};  // [ {
    case 0x30: return PcKey{0x1B, false};  // ] }
    case 0x28: return PcKey{0x1C, false};  // Enter
    case 0xE0: return PcKey{0x1D, false};  // left Ctrl
    case 0x33: return PcKey{0x27, false};  // ; :
    case 0x34: return PcKey{0x28, false};  // ' "
    case 0x35: return PcKey{0x29, false};  // ` ~
    case 0xE1: return PcKey{0x2A, false};  // left Shift
    case 0x31:                             // \ |
    case 0x32: return PcKey{0x2B, false};  // the key beside Enter on ISO keyboards
    case 0x36: return PcKey{0x33, false};  // , <
    case 0x37: return PcKey{0x34, false};  // . >
    case 0x38: return PcKey{0x35, false};  // / ?
    case 0xE5: return PcKey{0x36, false};  // right Shift
    case 0x55: return PcKey{0x37, false};  // keypad *
    case 0xE2: return PcKey{0x38, false};  // left Alt
    case 0x2C: return PcKey{0x39, false};  // Space
    case 0x39: return PcKey{0x3A, false};  // Caps Lock
    case 0x53: return PcKey{0x45, false};  // Num Lock
    case 0x47: return PcKey{0x46, false};  // Scroll Lock
    case 0x48: return PcKey{0x46, true};   // Pause: Break, with Ctrl
    case 0x5F: return PcKey{0x47, false};  // keypad 7
    case 0x60: return PcKey{0x48, false};  // keypad 8
    case 0x61: return PcKey{0x49, false};  // keypad 9
    case 0x56: return PcKey{0x4A, false};  // keypad -
    case 0x5C: return PcKey{0x4B, false};  // keypad 4
    case 0x5D: return PcKey{0x4C, false};  // keypad 5
    case 0x5E: return PcKey{0x4D, false};  // keypad 6
    case 0x57: return PcKey{0x4E, false};  // keypad +
    case 0x59: return PcKey{0x4F, false};  // keypad 1
    case 0x5A: return PcKey{0x50, false};  // keypad 2
    case 0x5B: return PcKey{0x51, false};  // keypad 3
    case 0x62: return PcKey{0x52, false};  // keypad 0
    case 0x63: return PcKey{0x53, false};  // keypad .
    case 0x58: return PcKey{0x1C, true};   // keypad Enter
    case 0xE4: return PcKey{0x1D, true};   // right Ctrl
    case 0x54: return PcKey{0x35, true};   // keypad /
    case 0xE6: return PcKey{0x38, true};   // right Alt
    case 0x4A: return PcKey{0x47, true};   // Home
    case 0x52: return PcKey{0x48, true};   // Up
    case 0x4B: return PcKey{0x49, true};   // Page Up
    case 0x50: return PcKey{0x4B, true};   // Left
    case 0x4F: return PcKey{0x4D, true};   // Right
    case 0x4D: return PcKey{0x4F, true};   // End
    case 0x51: return PcKey{0x50, true};   // Down
    case 0x4E: return PcKey{0x51, true};   // Page Down
    case 0x49: return PcKey{0x52, true};   // Insert
    case 0x4C: return PcKey{0x53, true};   // Delete
    default: return std::nullopt;
  }
}

}  // namespace bz
