// Picture buttons and the Yes/No dialog (both mouse-driven).
#pragma once

#include <cstdint>

#include "gfx/graphics.h"

namespace bz {

struct ScreenButton {
  const Picture* picture = nullptr;
  int16_t width = 0;
  int16_t height = 0;
  int16_t colour = 0;
  int16_t x = 0;
  int16_t y = 0;
};

void InitButton(ScreenButton& button, const Picture* picture, int16_t width, int16_t height,
                int16_t colour, int16_t x, int16_t y);
void DrawButton(ScreenButton button);
void DrawButtonPressed(ScreenButton button);
int16_t CheckButton(ScreenButton button);
// Returns 'Y' or 'N'.
char GetYesNo(const char* question, int16_t x, int16_t y);

}  // namespace bz
