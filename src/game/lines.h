// Full rows, the counters, the status panel and the effect tones.
#pragma once

#include <cstdint>

namespace bz {

int16_t CheckLines();
void ClearRow(int16_t row);
void ShowStatus();
// Every effect tone goes through here; silent while sound is switched off.
void PlayTone(uint16_t hz);

}  // namespace bz
