// Formatted text with inline colour codes, and the plain text routines.
#pragma once

#include <cstdint>

namespace bz {

// Formats like printf into a 100-byte buffer and draws the result, obeying
// "#np" (pen), "#nc" (paper), "##", line breaks (10, 13) and the bell (7).
// Returns the number of characters walked.
int16_t PrintFnt(int16_t x, int16_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
int16_t TextWidth(const char* text);
void DrawText(int16_t x, int16_t y, const char* text);
// Formats into the 80-byte static buffer and returns it.
const char* FormatStatic(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bz
