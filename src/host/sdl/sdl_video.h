// The window of the SDL2 host and the two ways it shows the picture.
//
// The window surface: the picture is scaled on the processor straight into
// the window's own pixels, only where it changed, and only those rectangles
// are sent to the window system. This costs next to nothing when little
// changes and needs no graphics driver at all; it is the way on a machine
// whose OpenGL is a software rasteriser.
//
// The renderer: SDL's accelerated renderer (a graphics processor) draws the
// picture enlarged by a whole factor without smoothing and stretches that
// to the window; the whole window is drawn each time.
//
// Either way the picture has the display's 4:3 shape, as large as the window
// allows, centred on black, and stays crisp (see PictureScaler). Showing is
// split from deciding: the host asks what a presentation would cost and
// shows the picture only when that fits before its next deadline.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sdl/sdl_window_place.h"
#include "host/shared/picture_scaler.h"
#include "host/shared/present_cost.h"
#include "host/shared/shown_picture.h"

namespace bz {

class SdlVideo {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Path { kAuto, kSurface, kRenderer };
  struct Options {
    const char* title = "BLOKZAP";
    int scale = 3;            // window size: 320 x 240 times this
    bool show_window = true;  // false: a hidden window (for measuring)
    Path path = Path::kAuto;
    // The size, place and full-screen state it opens with, when it is not
    // the scale's window, centred.
    std::optional<WindowPlace> place;
  };

  // What presenting has cost so far (readable from another thread, for
  // measuring).
  struct Stats {
    std::atomic<int64_t> presentations = 0;
    std::atomic<double> seconds = 0;  // in all
    std::atomic<double> longest = 0;
    std::atomic<int64_t> pixels = 0;  // output pixels computed or drawn, in all
    // When a picture that was not all black was first shown (steady clock,
    // nanoseconds); 0 before.
    std::atomic<int64_t> first_lit_ns = 0;
  };

  SdlVideo() = default;
  ~SdlVideo() { Close(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // Opens the window and chooses the way to show it. False, with the reason
  // on the standard error, when no window can be had.
  bool Open(const Options& options);
  void Close();
  SDL_Window* window() const { return window_; }
  // "window surface" or the renderer's name.
  const char* PathName() const;
  Path path() const { return path_; }

  // Looks at the screen: true when something differs from what the window
  // shows (or parts of an earlier change are still to be shown).
  bool Look(const ScreenState& screen);
  // What showing all of it would take now, by the costs measured so far.
  Clock::duration ShowingCost() const;
  // Shows what the last Look found, or as much of it as `budget` allows
  // (the window surface can show a change in bands of rows; the renderer
  // always draws the whole window). Returns false when nothing was shown
  // because even the smallest part would not fit.
  bool Present(const ScreenState& screen, Clock::duration budget);
  // Something still to be shown from an earlier change.
  bool Unfinished() const { return !unsent_.empty(); }
  // The picture has been put off for long: the cost estimate forgets its
  // oldest figure.
  void PutOff() { cost_.PutOff(); }

  // The whole window must be drawn again (resized, uncovered, a device lost).
  void Invalidate();
  // Handles SDL's window and render events; true when the window must be
  // drawn again.
  void HandleEvent(const SDL_Event& event);
  void ToggleFullscreen();

  // A point of the window in the mouse driver's 640 x 200 range, not clamped.
  bool DriverPoint(int window_x, int window_y, int* x, int* y) const;

  // The output picture as shown now, 0xFFRRGGBB, for tests and screenshots;
  // false when it cannot be read.
  bool ReadOutput(std::vector<uint32_t>* pixels, int* width, int* height);

  const Stats& stats() const { return stats_; }

 private:
  bool OpenRenderer(bool accelerated_only);
  bool OpenSurface();
  void CloseRenderer();
  bool SoftwareRasteriser() const;
  void OutputSize(int* width, int* height) const;
  void Resized();
  void Take(const ScreenState& screen);
  bool PresentSurface(Clock::duration budget);
  // Draws the picture into the renderer's back buffer.
  void DrawRenderer();
  void Measured(int64_t pixels, double seconds);
  void NoteLit(const ScreenState& screen);

  Options options_;
  Path path_ = Path::kSurface;
  bool video_ready_ = false;
  SDL_Window* window_ = nullptr;

  // The renderer's way.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // 320 x 200
  SDL_Texture* scaled_ = nullptr;   // the picture at a whole multiple, when it can be had
  int scaled_x_ = 0, scaled_y_ = 0;
  bool sharp_scaling_ = false;

  // The window surface's way.
  SDL_Surface* surface_ = nullptr;
  PictureScaler scaler_;

  ShownPicture shown_;
  bool looked_ = false;   // the last Look found changes not yet taken
  bool redraw_ = true;    // the whole window, letterbox and all, must be drawn
  // Output rectangles of taken changes that the window does not show yet.
  std::vector<Rect> unsent_;

  PresentCost cost_;
  Stats stats_;
};

}  // namespace bz
