// Where a browser's key event sits on the PC keyboard. KeyboardEvent.code
// names the place of a key on today's keyboard (one name per USB HID usage);
// KeyboardEvent.key gives the character the layout makes of it. Letters go
// by that character, as on the desktop, so P pauses and Y answers Yes on
// every layout; every other key goes by its place. Plain C++, so that the
// table is tested without a browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/shared/pc_key_table.h"

namespace bz {

// The USB HID usage (keyboard page) a KeyboardEvent.code name stands for.
std::optional<uint16_t> UsageForKeyCode(std::string_view code);

// The PC key of a key event with this code and key; nothing for keys that
// have no place on the PC keyboard.
std::optional<PcKey> PcKeyForWebKey(std::string_view code, std::string_view key);

}  // namespace bz
