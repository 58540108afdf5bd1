// The title line animation (TITLE.SQC) and the game screen's backdrop.
#pragma once

#include <cstdint>

namespace bz {

void PlayTitleLines(int16_t dx, int16_t dy, int16_t delay);
void DrawBackdrop();

}  // namespace bz
