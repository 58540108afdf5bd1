#include "host/sdl/sdl_keys.h"

namespace bz {

// SDL's scancodes are the USB HID usages of the keys.
std::optional<PcKey> PcKeyFor(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return PcKeyForLetter(static_cast<char>(key.sym));
  return PcKeyForUsage(static_cast<uint16_t>(key.scancode));
}

}  // namespace bz
