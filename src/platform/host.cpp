#include "platform/platform.h"

namespace bz {

namespace {
Host* current_host = nullptr;
}

Host& host() { return *current_host; }
void SetHost(Host* h) { current_host = h; }

// The classic C library generator: 0..32767, the same sequence for a seed
// on every machine.
uint16_t Host::Random() {
  random_state_ = random_state_ * 1103515245u + 12345u;
  return static_cast<uint16_t>((random_state_ / 65536u) % 32768u);
}

void Host::SeedRandom(uint32_t seed) { random_state_ = seed; }

}  // namespace bz
