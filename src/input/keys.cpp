#include "input/keys.h"

#include "input/mouse.h"
#include "platform/dos.h"

namespace bz {

KeyCode PollInput(int16_t report_presses) {
  // The keyboard first. Ctrl-Break leaves a word of 0 in the buffer: it is
  // taken out too and comes back as 0, no input.
  if (PeekKey() != 0) return ReadKey();
  if (report_presses) {
    if (MousePressed(0)) return MOUSE_LEFT_PRESS;
    if (MousePressed(1)) return MOUSE_RIGHT_PRESS;
  } else {
    if (MouseReleased(0)) return MOUSE_LEFT_RELEASE;
    if (MouseReleased(1)) return MOUSE_RIGHT_RELEASE;
  }
  return 0;
}

void FlushKeys() {
  while (PeekKey() != 0) ReadKey();
}

void WaitKeyOrClick() {
  if (inp.mouse_present) {
    // Keys typed before the wait are not dropped. The looks follow one
    // another without a pause; a host that can sleep does so between them.
    while (PollInput(1) == 0) {
    }
    return;
  }
  FlushKeys();
  ReadKey();
}

}  // namespace bz
