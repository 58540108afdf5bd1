// The title line animation (TITLE.SQC) and the game screen's backdrop.
//
// TITLE.SQC is a plain run of 10-byte stroke records: x1, y1, x2, y2 and a
// style word, all little-endian. Each stroke is drawn as two lines in two
// colours of its style, so the drawing builds itself stroke by stroke.
#include "gfx/backdrop.h"

#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "platform/dos.h"
#include "platform/fatal.h"

namespace bz {

namespace {

inline int16_t At(int v) { return static_cast<int16_t>(v); }  // 16-bit coordinates

void Line(uint8_t colour, int x1, int y1, int x2, int y2) {
  CurrentViewport().colour = colour;
  DrawLine(At(x1), At(y1), At(x2), At(y2));
}

void DrawStroke(uint8_t style, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  switch (style) {
    case 4:
      Line(47, x1, y1, x2, y2);
      Line(37, x1, y1 + 1, x2, y2 + 1);
      break;
    case 44:
      // The second line ends one column right of the first.
      Line(57, x1 - 5, y1 + 4, x2 - 5, y2 + 4);
      Line(56, x1 - 5, y1 + 5, x2 - 4, y2 + 5);
      break;
    case 54:
      Line(71, x1, y1, x2, y2);
      Line(61, x1 - 1, y1 + 1, x2 - 1, y2 + 1);
      break;
    case 184:
      Line(33, x1, y1, x2, y2);
      Line(32, x1, y1 + 1, x2, y2 + 1);
      break;
    default:
      break;  // no such style: nothing drawn
  }
}

// The backdrop's random values: each from a fresh Random() number.
int RandomColour() { return 176 + static_cast<int32_t>(Random()) * 23 / 32767; }
int RandomX() { return static_cast<int32_t>(Random()) * 320 / 32767; }
int RandomY() { return static_cast<int32_t>(Random()) * 200 / 32767; }

}  // namespace

void PlayTitleLines(int16_t dx, int16_t dy, int16_t delay) {
  auto file = OpenRead("TITLE.SQC");
  if (!file) FatalFileError("TITLE.SQC", "Reading");
  // The end flag is set only by a read that meets the end, so after the
  // last whole record one more pass runs: its style reads 0xFFFF and draws
  // nothing, but it still waits.
  while (!file->AtEnd()) {
    int16_t x1 = static_cast<int16_t>(file->ReadWord());
    int16_t y1 = static_cast<int16_t>(file->ReadWord());
    int16_t x2 = static_cast<int16_t>(file->ReadWord());
    int16_t y2 = static_cast<int16_t>(file->ReadWord());
    uint8_t style = static_cast<uint8_t>(file->ReadWord());
    x1 = At(x1 - dx);
    x2 = At(x2 - dx);
    y1 = At(y1 - dy);
    y2 = At(y2 - dy);
    CurrentViewport().colour = style;
    DrawStroke(style, x1, y1, x2, y2);
    DelayMs(delay > 0 ? static_cast<uint32_t>(delay) : 0);  // a negative delay waits nothing
  }
  file->Close();
}

void DrawBackdrop() {
  FillRect(0, 0, 319, 123, 0);
  GradientBar(0, 124, 319);
  DrawApple(30, 131);

  // The random lines stay above the bar.
  SetViewport(1, 0, 0, 319, 123, 0, 0, 15, 0);
  gfx.cur_viewport = 1;
  for (int i = 0; i < 200; ++i) {
    // Each line takes its colour first, then the end point's y and x, then
    // the start point's y and x.
    CurrentViewport().colour = static_cast<uint8_t>(RandomColour());
    {
      int end_y = RandomY();
      int end_x = RandomX() + 100;
      int start_y = RandomY() - 100;
      int start_x = RandomX() - 100;
      DrawLine(At(start_x), At(start_y), At(end_x), At(end_y));
    }
    CurrentViewport().colour = static_cast<uint8_t>(RandomColour());
    {
      int end_y = RandomY();
      int end_x = RandomX() - 100;
      int start_y = RandomY() - 100;
      int start_x = RandomX() + 100;
      DrawLine(At(start_x), At(start_y), At(end_x), At(end_y));
    }
  }
  gfx.cur_viewport = 0;

  FrameBox(0, 61, 130, 62, 8, 178, 3, 5);     // status panel
  FrameBox(90, 7, 56, 54, 0, 152, 1, 5);      // next-piece box
  FrameBox(150, 0, 148, 197, 0, 224, 1, 5);   // the well's frame
  PlayTitleLines(110, 50, 0);
  SetFastRepeat();
}

}  // namespace bz
