#include "host/sdl/sdl_window_place.h"

namespace bz {

namespace {

// How much of the window's top must lie on a display for the place to count.
constexpr int kVisible = 48;

constexpr Uint32 kNotOrdinary = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;

}  // namespace

WindowPlace OnSomeDisplay(const WindowPlace& place) {
  if (!place.x || !place.y) return place;
  const int displays = SDL_GetNumVideoDisplays();
  const SDL_Rect top{*place.x, *place.y, place.width, kVisible};
  for (int d = 0; d < displays; ++d) {
    SDL_Rect bounds, shared;
    if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_IntersectRect(&top, &bounds, &shared) &&
        shared.w >= kVisible && shared.h >= kVisible / 2) {
      return place;
    }
  }
  WindowPlace centred = place;
  centred.x.reset();
  centred.y.reset();
  return centred;
}

WindowPlaceKeeper::WindowPlaceKeeper(SDL_Window* window, const WindowPlace& opened)
    : window_(window), place_(opened) {
  SDL_AddEventWatch(&WindowPlaceKeeper::Watch, this);
}

WindowPlaceKeeper::~WindowPlaceKeeper() { SDL_DelEventWatch(&WindowPlaceKeeper::Watch, this); }

int WindowPlaceKeeper::Watch(void* self, SDL_Event* event) {
  auto* keeper = static_cast<WindowPlaceKeeper*>(self);
  if (event->type != SDL_WINDOWEVENT || !keeper->window_ ||
      event->window.windowID != SDL_GetWindowID(keeper->window_)) {
    return 0;
  }
  // Only what the window system reports of an ordinary window counts: the
  // sizes of full screen and of a maximised window are not the window's.
  // (Leaving full screen, a size or two of the way comes by; the last one
  // is the window's.)
  if (SDL_GetWindowFlags(keeper->window_) & kNotOrdinary) return 0;
  keeper->LookAtBorders();
  if (event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    keeper->place_.width = event->window.data1;
    keeper->place_.height = event->window.data2;
  } else if (event->window.event == SDL_WINDOWEVENT_MOVED) {
    keeper->inside_x_ = event->window.data1;
    keeper->inside_y_ = event->window.data2;
  }
  return 0;
}

// The frame's edges, once the window system has said them (it says them
// only after the window is shown, and none in full screen).
void WindowPlaceKeeper::LookAtBorders() {
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0 && (top || left)) {
    border_top_ = top;
    border_left_ = left;
  }
}

WindowPlace WindowPlaceKeeper::Now() {
  const Uint32 flags = window_ ? SDL_GetWindowFlags(window_) : 0;
  if (window_ && !(flags & kNotOrdinary)) {
    // An ordinary window: as it is now.
    LookAtBorders();
    SDL_GetWindowSize(window_, &place_.width, &place_.height);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    inside_x_ = x;
    inside_y_ = y;
  }
  WindowPlace now = place_;
  // SDL reports where the inside of the window is, and places a new
  // window's frame where it is asked to: the frame's place is kept, else the
  // window would open lower by its title bar every time.
  if (inside_x_ && inside_y_) {
    now.x = *inside_x_ - border_left_;
    now.y = *inside_y_ - border_top_;
  }
  now.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  return now;
}

}  // namespace bz
