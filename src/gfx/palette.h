// The palette file and the fades between screens.
#pragma once

#include <cstdint>

namespace bz {

void LoadPalette();
void FadeIn(int16_t delay);
void FadeOut(int16_t delay);

}  // namespace bz
