#include "platform/platform.h"

namespace bz {

namespace {
Host* current_host = nullptr;
}

Host& host() { return *current_host; }
void SetHost(Host* h) { current_host = h; }

// A permuted congruential generator (PCG32): 0..32767 from the high bits.
// The seed is mixed first, so that seeds one second apart, as the game's
// seeds are, start sequences that have nothing in common; the plain C
// library generator deals nearly the same first pieces for them.
uint16_t Host::Random() {
  uint64_t old = random_state_;
  random_state_ = old * 6364136223846793005ull + 1442695040888963407ull;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  uint32_t out = (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  return static_cast<uint16_t>(out >> 17);
}

void Host::SeedRandom(uint32_t seed) {
  // SplitMix64 spreads the seed's bits over the whole state.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  random_state_ = z ^ (z >> 31);
}

}  // namespace bz
