// Where a key of today's keyboard sits on the PC keyboard: its set-1 scan
// code, and whether it is the grey (E0-prefixed) copy of a key. Hosts name
// keys by their USB HID usage (page 7), which SDL's scancodes and the
// browser's KeyboardEvent.code both stand for; letters go by the letter the
// keyboard layout gives them instead, so P pauses and Y answers Yes on every
// layout.
#pragma once

#include <cstdint>
#include <optional>

namespace bz {

struct PcKey {
  uint8_t scan;
  bool grey;
  bool operator==(const PcKey&) const = default;
};

// USB HID usages of the keyboard page that have a place on the PC keyboard.
std::optional<PcKey> PcKeyForUsage(uint16_t usage);

// The PC key of a letter 'a'..'z' (either case); nothing for other characters.
std::optional<PcKey> PcKeyForLetter(char letter);

}  // namespace bz
