// Where and how large the window opens, and where and how large it was
// when the program ended, for the settings that remember it.
//
// Sizes and places are the window system's (screen coordinates, the inside
// of the window). While the window is in full screen its size is the
// display's; the size and place it had as a window are kept, so a program
// that ends in full screen comes back in full screen and leaves it to the
// window it had.
#pragma once

#include <SDL.h>

#include <optional>

namespace bz {

struct WindowPlace {
  int width = 960, height = 720;
  std::optional<int> x, y;  // both or neither; none: centred
  bool fullscreen = false;
};

// The place itself when at least a corner of the window's top (its title
// bar) lies on one of the displays, else the same without a place
// (centred): a display it was left on may be gone. Needs SDL's video.
WindowPlace OnSomeDisplay(const WindowPlace& place);

// Follows the window through SDL's events (an event watch, so the host's
// own loop knows nothing of it), from the place it was opened with.
class WindowPlaceKeeper {
 public:
  WindowPlaceKeeper(SDL_Window* window, const WindowPlace& opened);
  ~WindowPlaceKeeper();
  WindowPlaceKeeper(const WindowPlaceKeeper&) = delete;
  WindowPlaceKeeper& operator=(const WindowPlaceKeeper&) = delete;

  // As the window is now: its full-screen state, and the size and place it
  // had when it was last an ordinary window (not full screen, not
  // maximised), the place being that of its frame.
  WindowPlace Now();

 private:
  static int Watch(void* self, SDL_Event* event);
  void LookAtBorders();

  SDL_Window* window_;
  WindowPlace place_;
  std::optional<int> inside_x_, inside_y_;  // the inside's place, last seen
  int border_left_ = 0, border_top_ = 0;
};

}  // namespace bz
