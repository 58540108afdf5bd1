// The BIOS key words the game compares: the scan code in the high byte and
// the character in the low byte, as PeekKey and ReadKey give them, and the
// pseudo-keys the input polls make of mouse presses and releases. They sit
// on the seam's floor so that every floor above (the line editor as well as
// the polls) may name them.
#pragma once

#include <cstdint>

namespace bz {

using KeyCode = uint16_t;

constexpr KeyCode KEY_ESC = 0x011B;
constexpr KeyCode KEY_ENTER = 0x1C0D;
constexpr KeyCode KEY_SPACE = 0x3920;
constexpr KeyCode KEY_UP = 0x4800;
constexpr KeyCode KEY_DOWN = 0x5000;
constexpr KeyCode KEY_LEFT = 0x4B00;
constexpr KeyCode KEY_RIGHT = 0x4D00;
constexpr KeyCode KEY_HOME = 0x4700;
constexpr KeyCode KEY_END = 0x4F00;
constexpr KeyCode KEY_INSERT = 0x5200;
constexpr KeyCode KEY_DELETE = 0x5300;
constexpr KeyCode KEY_BACKSPACE = 0x0E08;
constexpr KeyCode KEY_CTRL_LEFT = 0x7300;
constexpr KeyCode KEY_CTRL_RIGHT = 0x7400;
constexpr KeyCode KEY_CTRL_C = 0x2E03;
constexpr KeyCode KEY_P = 0x1950;
constexpr KeyCode KEY_SMALL_P = 0x1970;
constexpr KeyCode KEY_S = 0x1F53;
constexpr KeyCode KEY_SMALL_S = 0x1F73;
constexpr KeyCode KEY_ALT_S = 0x1F00;

constexpr KeyCode MOUSE_LEFT_PRESS = 0xFF01;
constexpr KeyCode MOUSE_RIGHT_PRESS = 0xFF02;
constexpr KeyCode MOUSE_LEFT_RELEASE = 0xFF11;
constexpr KeyCode MOUSE_RIGHT_RELEASE = 0xFF12;

}  // namespace bz
