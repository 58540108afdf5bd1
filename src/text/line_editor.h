// The one-line editor and the framed prompt and label boxes.
#pragma once

#include <cstdint>

namespace bz {

// Edits text (a buffer of at least length + 1 bytes) in place; end_key gets
// the key word that ended the edit. Returns text.
char* EditLine(int16_t x, int16_t y, int16_t length, char* text, int16_t field_pen,
               int16_t field_paper, uint16_t& end_key);
// Returns text, or nullptr when the player left with Esc (or Ctrl-C).
char* PromptBox(int16_t x, int16_t y, const char* label, char* text, int16_t length);
void LabelBox(int16_t x, int16_t y, const char* text, int fill, int ring_colour, int text_colour);
void DrawCursorBar(int16_t left, int16_t y, int colour);

}  // namespace bz
