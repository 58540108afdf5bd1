#include "input/buttons.h"

#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "platform/fatal.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz {

namespace {

// The dialog's text buffer holds the question, " [Y/N]" and the terminator.
constexpr int kYesNoBuffer = 40;
constexpr char kYesNoSuffix[] = " [Y/N]";
constexpr int kLongestQuestion = kYesNoBuffer - static_cast<int>(sizeof kYesNoSuffix);  // 33
constexpr int kYesNoHeight = 25;

// A buffer from the host for a saved screen area; fatal when none is given.
// An empty area still takes one byte so that a real buffer comes back.
Picture TakeSaveArea(int32_t bytes, const char* variable) {
  if (bytes < 0) bytes = 0;
  uint32_t size = static_cast<uint32_t>(bytes);
  void* p = Allocate(size == 0 ? 1 : size);
  if (p == nullptr) FatalMemoryError(variable, size);
  return Picture{static_cast<uint8_t*>(p), size};
}

bool InsideButton(const ScreenButton& b) {
  // The hit rectangle reaches one pixel past the picture on the right and
  // at the bottom.
  return MouseInside(b.x, b.y, static_cast<int16_t>(b.x + b.width),
                     static_cast<int16_t>(b.y + b.height)) != 0;
}

char UpperCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  return static_cast<char>(c);
}

}  // namespace

void InitButton(ScreenButton& button, const Picture* picture, int16_t width, int16_t height,
                int16_t colour, int16_t x, int16_t y) {
  button.picture = picture;
  button.width = width;
  button.height = height;
  button.colour = colour;
  button.x = x;
  button.y = y;
}

void DrawButton(ScreenButton button) {
  HidePointer(0);
  if (button.picture != nullptr) {
    PutPicture(*button.picture, button.x, button.y, button.width, button.height);
  }
  ShowPointer(0);
}

void DrawButtonPressed(ScreenButton button) {
  const int16_t x = button.x;
  const int16_t y = button.y;
  const int16_t w = button.width;
  const int16_t h = button.height;
  Picture imtmp = TakeSaveArea(static_cast<int32_t>(w) * h, "imtmp in CheckButton");
  HidePointer(0);
  // The inside of the button's one-pixel border as it is now.
  GetPicture(imtmp, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1),
             static_cast<int16_t>(w - 2), static_cast<int16_t>(h - 2));
  // A dark top and left edge, and the button's own colour just inside it.
  CurrentViewport().colour = 0;
  DrawLine(x, y, static_cast<int16_t>(x + w - 1), y);
  DrawLine(x, y, x, static_cast<int16_t>(y + h - 1));
  CurrentViewport().colour = static_cast<uint8_t>(button.colour);
  DrawLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + w - 1),
           static_cast<int16_t>(y + 1));
  DrawLine(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + 1),
           static_cast<int16_t>(y + h - 1));
  // The saved inside, one pixel further right and down: pushed in.
  PutPicture(imtmp, static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 2),
             static_cast<int16_t>(w - 2), static_cast<int16_t>(h - 2));
  ShowPointer(0);
  Release(imtmp.pixels);
}

int16_t CheckButton(ScreenButton button) {
  if (!InsideButton(button)) return 0;
  int16_t pressed = 1;
  DrawButtonPressed(button);
  // The button follows the pointer in and out until the mouse button is
  // let go; each look at the driver also moves mouse_x and mouse_y on.
  while (MouseButtons() != 0) {
    if (!pressed && InsideButton(button)) {
      pressed = 1;
      DrawButtonPressed(button);
    } else if (pressed && !InsideButton(button)) {
      pressed = 0;
      DrawButton(button);
    }
  }
  DrawButton(button);
  return pressed;
}

char GetYesNo(const char* question, int16_t x, int16_t y) {
  // A question too long for the text buffer is cut; the box, the saved area
  // and the hit areas are all measured on what is shown.
  char shown[kLongestQuestion + 1];
  int n = 0;
  while (n < kLongestQuestion && question != nullptr && question[n] != '\0') {
    shown[n] = question[n];
    ++n;
  }
  shown[n] = '\0';
  char text[kYesNoBuffer];
  for (int i = 0; i < n; ++i) text[i] = shown[i];
  for (int i = 0; kYesNoSuffix[i] != '\0'; ++i) text[n + i] = kYesNoSuffix[i];
  text[n + static_cast<int>(sizeof kYesNoSuffix) - 1] = '\0';

  const int16_t tw = TextWidth(shown);
  const int16_t area_width = static_cast<int16_t>(tw + 75);
  Picture bktmp = TakeSaveArea(static_cast<int32_t>(area_width) * kYesNoHeight, "bktmp int GetYesNo");

  HidePointer(0);
  GetPicture(bktmp, x, y, area_width, kYesNoHeight);
  LabelBox(x, y, text, 45, 238, 238);
  ShowPointer(0);

  char answer = 0;
  while (answer != 'Y' && answer != 'N') {
    KeyCode k = PollInput(1);
    if (k == 0) continue;
    if (k == KEY_ESC) {
      answer = 'N';
    } else if (k == MOUSE_LEFT_PRESS) {
      if (MouseInside(static_cast<int16_t>(x + tw + 26), static_cast<int16_t>(y + 8),
                      static_cast<int16_t>(x + tw + 41), static_cast<int16_t>(y + 16))) {
        answer = 'Y';
      } else if (MouseInside(static_cast<int16_t>(x + tw + 46), static_cast<int16_t>(y + 8),
                             static_cast<int16_t>(x + tw + 60), static_cast<int16_t>(y + 16))) {
        answer = 'N';
      }
    } else {
      answer = UpperCase(static_cast<uint8_t>(k & 0xFF));
    }
  }

  HidePointer(0);
  PutPicture(bktmp, x, y, area_width, kYesNoHeight);
  ShowPointer(0);
  Release(bktmp.pixels);
  return answer;
}

}  // namespace bz
