// Formatted text with inline colour codes, and the plain text routines.
#include "text/print.h"

#include <cstdarg>
#include <cstddef>

#include "platform/dos.h"
#include "platform/fatal.h"
#include "text/font.h"

namespace bz {

namespace {

constexpr size_t kPrintBuffer = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t PrintFnt(int16_t x, int16_t y, const char* format, ...) {
  char* buffer = static_cast<char*>(Allocate(kPrintBuffer));
  if (buffer == nullptr) FatalMemoryError("'buffer' in 'PrintFnt'", kPrintBuffer);

  va_list args;
  va_start(args, format);
  // A longer text is cut to what the buffer holds; only that is walked.
  FormatInto(buffer, kPrintBuffer, format, args);
  va_end(args);

  const int16_t start_x = x;
  size_t i = 0;
  while (buffer[i] != '\0') {
    const uint8_t c = static_cast<uint8_t>(buffer[i]);
    if (c == 7) {
      PrintText("\a");
      ++i;
    } else if (c == 10 || c == 13) {
      x = start_x;
      y = static_cast<int16_t>(y + (txt.fs ? txt.fs->height : 0) + txt.line_gap);
      ++i;
    } else if (c == '#') {
      ++i;
      if (buffer[i] == '#') {
        DrawChar(x, y, '#');
        x = static_cast<int16_t>(x + CharAdvance());
        ++i;
        continue;
      }
      uint16_t n = 0;
      while (IsDigit(buffer[i])) {
        n = static_cast<uint16_t>(n * 10 + (buffer[i] - '0'));
        ++i;
      }
      if (buffer[i] == '\0') break;  // a code cut short ends the text
      if (buffer[i] == 'p') SetPen(static_cast<int16_t>(n));
      if (buffer[i] == 'c') SetPaper(static_cast<int16_t>(n));
      ++i;
    } else if (c >= 32) {
      DrawChar(x, y, c);
      x = static_cast<int16_t>(x + CharAdvance());
      ++i;
    } else {
      ++i;
    }
  }

  Release(buffer);
  return static_cast<int16_t>(i);
}

int16_t TextWidth(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return static_cast<int16_t>(n * static_cast<size_t>(CharAdvance()));
}

void DrawText(int16_t x, int16_t y, const char* text) {
  const int w = TextWidth(text);
  const int cell = CharAdvance();
  if (cell <= 0) return;
  // With a positive cell, w is at most the length times the cell (less when
  // the 16-bit width wrapped), so d < w only while characters are left.
  int d = 0;
  for (size_t i = 0; d < w; ++i) {
    DrawChar(static_cast<int16_t>(x + d), y, static_cast<uint8_t>(text[i]));
    d += cell;
  }
}

const char* FormatStatic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatInto(txt.format_buffer, sizeof txt.format_buffer, format, args);
  va_end(args);
  return txt.format_buffer;
}

}  // namespace bz
