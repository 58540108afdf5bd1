/*
 * Maps a browser key event to a PC key in two steps. A key text that is a single letter A to Z is
 * looked up directly. Otherwise the code name becomes a USB HID usage, by arithmetic for the
 * regular runs of names and by a search of the table for the others, and that usage is looked up.
 * No state is kept, and an unknown name gives nothing.
 */
#include "host/web/web_keys.h"


namespace bz {

namespace {

struct CodeUsage {
  std::string_view code;
  uint16_t usage;
};

// The names of the UI Events code list for the keys that have a place on
// the PC keyboard, with their USB HID usages.
constexpr CodeUsage kNamed[] = {
    {"Enter", 0x28},         {"Escape", 0x29},       {"Backspace", 0x2A},
    {"Tab", 0x2B},           {"Space", 0x2C},        {"Minus", 0x2D},
    {"Equal", 0x2E},         {"BracketLeft", 0x2F},  {"BracketRight", 0x30},
    {"Backslash", 0x31},     {"IntlHash", 0x32},     {"Semicolon", 0x33},
    {"Quote", 0x34},         {"Backquote", 0x35},    {"Comma", 0x36},
    {"Period", 0x37},        {"Slash", 0x38},        {"CapsLock", 0x39},
    {"ScrollLock", 0x47},    {"Pause", 0x48},        {"Insert", 0x49},
    {"Home", 0x4A},          {"PageUp", 0x4B},       {"Delete", 0x4C},
    {"End", 0x4D},           {"PageDown", 0x4E},     {"ArrowRight", 0x4F},
    {"ArrowLeft", 0x50},     {"ArrowDown", 0x51},    {"ArrowUp", 0x52},
    {"NumLock", 0x53},       {"NumpadDivide", 0x54}, {"NumpadMultiply", 0x55},
    {"NumpadSubtract", 0x56}, {"NumpadAdd", 0x57},   {"NumpadEnter", 0x58},
    {"NumpadDecimal", 0x63}, {"IntlBackslash", 0x64}, {"ControlLeft", 0xE0},
    {"ShiftLeft", 0xE1},     {"AltLeft", 0xE2},      {"ControlRight", 0xE4},
    {"ShiftRight", 0xE5},    {"AltRight", 0xE6},
};

// False when s is just the prefix: at least one character must follow it.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() > prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// A number of one or two digits that makes up the whole text.
std::optional<int> SmallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<uint16_t> UsageForKeyCode(std::string_view code) {
  // KeyA..KeyZ, Digit0..Digit9, Numpad0..Numpad9, F1..F24.
  if (code.size() == 4 && StartsWith(code, "Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<uint16_t>(0x04 + (code[3] - 'A'));
  }
  if (code.size() == 6 && StartsWith(code, "Digit") && code[5] >= '0' && code[5] <= '9') {
    // The usages run from 1 to 9 with 0 last, so 0 is a case of its own: Digit1 gives 0x1E, Digit9
    // 0x26 and Digit0 0x27.
    return static_cast<uint16_t>(code[5] == '0' ? 0x27 : 0x1E + (code[5] - '1'));
  }
  if (code.size() == 7 && StartsWith(code, "Numpad") && code[6] >= '0' && code[6] <= '9') {
    return static_cast<uint16_t>(code[6] == '0' ? 0x62 : 0x59 + (code[6] - '1'));
  }
  if (StartsWith(code, "F")) {
    if (std::optional<int> n = SmallNumber(code.substr(1)); n && *n >= 1 && *n <= 24) {
      // The function keys lie in two separate runs: F12 gives 0x45, F13 starts again at 0x68 and
      // F24 gives 0x73.
      return static_cast<uint16_t>(*n <= 12 ? 0x3A + (*n - 1) : 0x68 + (*n - 13));
    }
    // No name in the table begins with F, so the search can be skipped.
    return std::nullopt;
  }
  for (const CodeUsage& c : kNamed) {
    if (c.code == code) return c.usage;
  }
  return std::nullopt;
}

std::optional<PcKey> PcKeyForWebKey(std::string_view code, std::string_view key) {
  // Longer key texts such as "Enter", and digits or signs, fall through to the key's place.
  if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z'))) {
    return PcKeyForLetter(key[0]);
  }
  std::optional<uint16_t> usage = UsageForKeyCode(code);
  if (!usage) return std::nullopt;
  return PcKeyForUsage(*usage);
}

}  // namespace bz
