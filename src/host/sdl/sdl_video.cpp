/*
 * Opens the window and shows the picture in one of two ways: scaled by the processor into the
 * window surface, or drawn by an SDL renderer from a texture. A frame goes through Look, which
 * finds the changes, ShowingCost, which estimates the time, and Present, which takes the changes
 * over and shows them within a budget. Measured feeds the real times back into the estimate.
 * redraw_ asks for the whole window again, looked_ marks changes found but not yet taken, and
 * unsent_ holds output rectangles the surface way still owes the window.
 */
#include "host/sdl/sdl_video.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bz {

namespace {

using Seconds = std::chrono::duration<double>;

// Whether the machine may have a graphics processor the window system can
// use: a direct rendering device or NVIDIA's own. Without one, OpenGL can
// only be a software rasteriser, and loading it to find that out would cost
// more memory than the whole game.
bool MayHaveGpu() {
  // With an error code given, a missing /dev/dri yields an empty walk instead of an exception, and
  // the NVIDIA check below decides.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return access("/dev/nvidia0", R_OK | W_OK) == 0;
}

// Looks for a part of the name, since drivers add versions and processor details around it. A null
// name counts as not software.
bool IsSoftwareGlRenderer(const char* name) {
  if (name == nullptr) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader", "swrast",
                           "GDI Generic", "Microsoft Basic Render"}) {
    if (std::strstr(name, soft) != nullptr) return true;
  }
  return false;
}

}  // namespace

// Each step that fails leads to one exit that closes whatever was opened. The renderer and the
// surface stand in for each other, so an explicit surface request can still end with a renderer,
// while an explicit renderer request has no other way to fall back on.
bool SdlVideo::Open(const Options& options) {
  options_ = options;
  // Presenting must not block until the display's next refresh, as that wait would end up in the
  // measured cost and in the caller's wait.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "BLOKZAP: no window can be opened: %s\n", SDL_GetError());
    return false;
  }
  video_ready_ = true;
  const int scale = std::max(1, options.scale);
  WindowPlace place;
  place.width = 320 * scale;
  place.height = 240 * scale;
  if (options.place) place = OnSomeDisplay(*options.place);
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (options.show_window ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) |
                       (place.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  window_ = SDL_CreateWindow(options.title, place.x.value_or(SDL_WINDOWPOS_CENTERED),
                             place.y.value_or(SDL_WINDOWPOS_CENTERED), place.width, place.height,
                             flags);
  bool ready = false;
  if (window_) {
    Path want = options.path;
    if (want == Path::kAuto) {
      const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
      // A driver hint of "software" would have SDL's renderer draw on the processor anyway, so the
      // window surface is taken directly.
      if (driver != nullptr && std::strcmp(driver, "software") == 0) want = Path::kSurface;
      if (!MayHaveGpu()) want = Path::kSurface;
    }
    switch (want) {
      case Path::kSurface:
        ready = OpenSurface() || OpenRenderer(false);
        break;
      case Path::kRenderer:
        ready = OpenRenderer(false);
        break;
      case Path::kAuto:
        // A graphics processor draws; a software rasteriser is let go of
        // for the window surface.
        if (OpenRenderer(true) && !SoftwareRasteriser()) {
          ready = true;
        } else {
          // SDL does not let a window have a renderer and a window surface at once, so the
          // renderer has to go first. After a failed OpenRenderer there is nothing left to destroy
          // and the call is harmless.
          CloseRenderer();
          ready = OpenSurface() || OpenRenderer(false);
        }
        break;
    }
  }
  if (!ready) {
    // The reason is read before Close, whose own SDL calls could replace it.
    std::fprintf(stderr, "BLOKZAP: no window can be opened: %s\n", SDL_GetError());
    Close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SDL_ShowCursor(SDL_DISABLE);  // the driver's pointer is drawn into the picture
  Invalidate();
  return true;
}

// Asks for an accelerated renderer first and, unless accelerated_only, then takes whatever SDL
// offers. On failure no renderer is left behind, so the caller can go on to another way.
bool SdlVideo::OpenRenderer(bool accelerated_only) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_ && !accelerated_only) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               ShownPicture::kWidth, ShownPicture::kHeight);
  if (!texture_) {
    CloseRenderer();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  SDL_RendererInfo info;
  // The enlarging step in DrawRenderer needs a texture as render target and is kept off SDL's
  // software renderer, where it would cost processor time for each enlarged pixel.
  sharp_scaling_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                   !(info.flags & SDL_RENDERER_SOFTWARE) && SDL_RenderTargetSupported(renderer_);
  shown_.SetSwapRedBlue(false);
  path_ = Path::kRenderer;
  return true;
}

// Textures belong to their renderer and go before it. The factors return to 0, which no real
// factor equals, so a later DrawRenderer makes its enlarged texture anew.
void SdlVideo::CloseRenderer() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  scaled_ = texture_ = nullptr;
  renderer_ = nullptr;
  scaled_x_ = scaled_y_ = 0;
}

// Whether the renderer draws without a graphics processor: SDL's own
// software renderer, or OpenGL on a software rasteriser such as llvmpipe.
bool SdlVideo::SoftwareRasteriser() const {
  SDL_RendererInfo info;
  // A renderer that cannot be asked counts as software, which sends the automatic choice to the
  // surface.
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  // The prefix also matches "opengles" and "opengles2". Other drivers count as hardware once the
  // software flag is ruled out, and so does OpenGL when glGetString cannot be found.
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  return IsSoftwareGlRenderer(reinterpret_cast<const char*>(get_string(kGlRenderer)));
}

bool SdlVideo::OpenSurface() {
  // Without this SDL keeps the window's pixels in an OpenGL texture on X11.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  // RGB888 and ARGB8888 differ only in the use of the top byte, so they share an order of colours;
  // the BGR pair has red and blue changed over.
  switch (surface_->format->format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
      shown_.SetSwapRedBlue(false);
      break;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888:
      shown_.SetSwapRedBlue(true);
      break;
    default:
      surface_ = nullptr;  // only 32-bit pixels are scaled here
      return false;
  }
  // Set before Resized, which fits the scaler to the surface only when path_ is kSurface.
  path_ = Path::kSurface;
  Resized();
  return true;
}

// Works from any half-opened state and can be called again, as each handle is tested and then
// cleared. The renderer goes before its window, and the window before the video subsystem.
void SdlVideo::Close() {
  CloseRenderer();
  surface_ = nullptr;  // belongs to the window
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  video_ready_ = false;
}

const char* SdlVideo::PathName() const {
  if (path_ == Path::kSurface) return surface_ ? "window surface" : "none";
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
  return info.name;
}

// Gives the size in real pixels, which can exceed the window's size in points; 0 x 0 when neither
// way is open.
void SdlVideo::OutputSize(int* width, int* height) const {
  *width = *height = 0;
  if (path_ == Path::kSurface && surface_) {
    *width = surface_->w;
    *height = surface_->h;
  } else if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, width, height);
  }
}

void SdlVideo::Resized() {
  if (path_ == Path::kSurface && window_) {
    // A new size needs a new surface.
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_) scaler_.Resize(surface_->w, surface_->h);
  }
  redraw_ = true;
}

// Unlike redraw_ alone, which shows the picture already held once more, this also makes shown_
// drop what it holds.
void SdlVideo::Invalidate() {
  shown_.Invalidate();
  redraw_ = true;
}

void SdlVideo::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Resized();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          // The window's contents may be gone but the picture is not, so showing it again is
          // enough.
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is lost with the device; the picture is made anew.
      if (renderer_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        if (texture_) SDL_DestroyTexture(texture_);
        scaled_ = nullptr;
        scaled_x_ = scaled_y_ = 0;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, ShownPicture::kWidth,
                                     ShownPicture::kHeight);
        if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
      }
      Invalidate();
      break;
    case SDL_RENDER_TARGETS_RESET:
      // Only the enlarged texture is a render target, and DrawRenderer fills it again on each
      // call, so nothing has to be rebuilt.
      redraw_ = true;
      break;
    default:
      break;
  }
}

void SdlVideo::ToggleFullscreen() {
  if (!window_) return;
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// In a 960 x 720 window with 1920 x 1440 output pixels filled by the picture, the point 480,360
// becomes output 960,720 and then 320,100. Points on the letterbox are not clamped: they come out
// below 0 or past the range. floor keeps a point just left of the picture at -1, where a plain
// cast would give 0.
bool SdlVideo::DriverPoint(int window_x, int window_y, int* x, int* y) const {
  if (!window_) return false;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  OutputSize(&out_w, &out_h);
  const Rect r = PictureRect(out_w, out_h);
  if (win_w <= 0 || win_h <= 0 || r.Empty()) return false;
  // Window points to output pixels (they differ on high-density displays),
  // then to the driver's 640 x 200 range.
  const double ox = static_cast<double>(window_x) * out_w / win_w;
  const double oy = static_cast<double>(window_y) * out_h / win_h;
  *x = static_cast<int>(std::floor((ox - r.x) * 640.0 / r.w));
  *y = static_cast<int>(std::floor((oy - r.y) * 200.0 / r.h));
  return true;
}

// ---- Showing -----------------------------------------------------------------

bool SdlVideo::Look(const ScreenState& screen) {
  // Nothing is taken over yet: the changes wait in shown_ until Take. The answer is also true
  // without new changes while a redraw or unsent rectangles are outstanding.
  looked_ = shown_.Look(screen);
  return looked_ || redraw_ || !unsent_.empty();
}

void SdlVideo::Measured(int64_t pixels, double seconds) {
  cost_.Measured(pixels, seconds);
  ++stats_.presentations;
  stats_.seconds = stats_.seconds + seconds;
  stats_.longest = std::max(stats_.longest.load(), seconds);
  stats_.pixels += pixels;
}

// An estimate for showing everything outstanding now, made without touching any state. The surface
// way counts only the output pixels to be scaled, and overlapping rectangles count twice; the
// renderer draws its whole output each time, so the changes make no difference there.
SdlVideo::Clock::duration SdlVideo::ShowingCost() const {
  int64_t pixels = 0;
  if (path_ == Path::kSurface) {
    // A redraw replaces the unsent rectangles with the whole window, so they are not added on top.
    if (redraw_) {
      pixels = static_cast<int64_t>(scaler_.width()) * scaler_.height();
    } else {
      for (const Rect& r : unsent_) pixels += static_cast<int64_t>(r.w) * r.h;
      if (looked_) {
        for (const Rect& c : shown_.changes()) {
          const Rect r = scaler_.Reach(c);
          pixels += static_cast<int64_t>(r.w) * r.h;
        }
      }
    }
  } else {
    int w = 0, h = 0;
    OutputSize(&w, &h);
    pixels = static_cast<int64_t>(w) * h;
  }
  return std::chrono::duration_cast<Clock::duration>(Seconds(cost_.Seconds(pixels)));
}

// Notes the moment the first picture with a pixel that is not black was shown, once; later calls
// return at the first test. The mask leaves out the top byte, which holds no colour.
void SdlVideo::NoteLit(const ScreenState& screen) {
  if (stats_.first_lit_ns != 0 || screen.text_mode) return;
  const uint32_t* p = shown_.pixels();
  for (int i = 0; i < Host::kScreenBytes; ++i) {
    if ((p[i] & 0x00FFFFFFu) != 0) {
      stats_.first_lit_ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
              .count();
      return;
    }
  }
}

bool SdlVideo::Present(const ScreenState& screen, Clock::duration budget) {
  if (!window_) return false;
  if (path_ == Path::kRenderer) {
    // The renderer cannot show part of a picture, so it is all or nothing. Refusing before Take
    // leaves looked_ set, and the changes still count at the next try.
    if (Seconds(ShowingCost()).count() > Seconds(budget).count()) return false;
    Take(screen);
    const auto start = Clock::now();
    DrawRenderer();
    SDL_RenderPresent(renderer_);
    int w = 0, h = 0;
    OutputSize(&w, &h);
    Measured(static_cast<int64_t>(w) * h, Seconds(Clock::now() - start).count());
  } else {
    if (!surface_) return false;
    // Here the changes are taken whatever the budget: those that do not fit stay in unsent_ and
    // are sent by later calls.
    Take(screen);
    if (!PresentSurface(budget)) return false;
  }
  NoteLit(screen);
  return true;
}

// ---- The window surface ------------------------------------------------------

// The changes the last look found become the picture to show: in the
// window surface's way their output rectangles join those not yet sent, in
// the renderer's way they go into its texture.
void SdlVideo::Take(const ScreenState& screen) {
  // Without a fresh Look there is nothing to take, and going on would queue the same changes
  // twice.
  if (!looked_) return;
  looked_ = false;
  shown_.Take(screen);
  for (const Rect& c : shown_.changes()) {
    if (path_ == Path::kSurface) {
      unsent_.push_back(scaler_.Reach(c));
    } else if (texture_) {
      const SDL_Rect r{c.x, c.y, c.w, c.h};
      // The source starts at the rectangle's first pixel inside the full picture, so the pitch is
      // that of a whole picture row, at 4 bytes a pixel.
      SDL_UpdateTexture(texture_, &r, shown_.pixels() + c.y * ShownPicture::kWidth + c.x,
                        ShownPicture::kWidth * 4);
    }
  }
}

// Sends as much of unsent_ as the budget allows. True can mean that only a part went out; the rest
// keeps Look answering true until it has been sent. False means that not even one row fitted.
bool SdlVideo::PresentSurface(Clock::duration budget) {
  const auto start = Clock::now();
  if (redraw_) {
    // The whole window, letterbox and all.
    std::memset(surface_->pixels, 0, static_cast<size_t>(surface_->pitch) * surface_->h);
    unsent_.assign(1, Rect{0, 0, surface_->w, surface_->h});
    // From here on unsent_ carries the whole window, so the redraw survives even if this call
    // sends only some rows or none.
    redraw_ = false;
  }
  if (unsent_.empty()) return true;
  // Keeps the list short when pictures come faster than they are sent, at the price of scaling
  // some unchanged pixels.
  if (unsent_.size() > ShownPicture::kMaxAreas) {
    Rect all;
    for (const Rect& r : unsent_) all = Union(all, r);
    unsent_.assign(1, all);
  }

  // All of it if it fits; else the rows of the first rectangle that do.
  const double seconds = Seconds(budget).count();
  std::vector<Rect> send;
  int64_t pixels = 0;
  for (const Rect& r : unsent_) pixels += static_cast<int64_t>(r.w) * r.h;
  if (cost_.Seconds(pixels) <= seconds) {
    send.swap(unsent_);
  } else {
    Rect& first = unsent_.front();
    // With 2 ms to spend, a fixed cost of 1 ms and 2 ns a pixel, a rectangle 1000 wide gets 1 ms /
    // 2 us = 500 rows. Of 720 rows, 500 are sent now and the rectangle left over starts 500 lower
    // with 220 rows. A budget below the fixed cost makes this negative, and nothing is sent.
    const double rows = (seconds - cost_.fixed()) / (cost_.per_pixel() * first.w);
    const int take = static_cast<int>(std::min<double>(rows, first.h));
    if (take < 1) return false;
    send.push_back({first.x, first.y, first.w, take});
    pixels = static_cast<int64_t>(first.w) * take;
    first.y += take;
    first.h -= take;
    if (first.h <= 0) unsent_.erase(unsent_.begin());
  }
  auto* out = static_cast<uint32_t*>(surface_->pixels);
  // The pitch in pixels rather than bytes; OpenSurface accepts only 32-bit formats.
  const int pitch = surface_->pitch / 4;
  std::vector<SDL_Rect> rects;
  rects.reserve(send.size());
  for (const Rect& r : send) {
    // Scaled from the picture as it is now, so a rectangle that waited through several pictures
    // shows the latest one taken.
    scaler_.Scale(shown_.pixels(), r, out, pitch);
    rects.push_back({r.x, r.y, r.w, r.h});
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  Measured(pixels, Seconds(Clock::now() - start).count());
  return true;
}

// ---- The renderer ----------------------------------------------------------------

void SdlVideo::DrawRenderer() {
  redraw_ = false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const Rect dst = PictureRect(out_w, out_h);
  const SDL_Rect to{dst.x, dst.y, dst.w, dst.h};

  // Pixels stay sharp: the picture is first enlarged by a whole factor on
  // each axis without smoothing, and only that is stretched to the window.
  SDL_Texture* source = texture_;
  if (sharp_scaling_ && !dst.Empty()) {
    // Rounded up, so the stretch that follows only ever shrinks or keeps the size: 1000 output
    // pixels over a picture 320 wide give (1000 + 319) / 320 = 4, an enlarged width of 1280.
    const int fx = std::max(1, (dst.w + ShownPicture::kWidth - 1) / ShownPicture::kWidth);
    const int fy = std::max(1, (dst.h + ShownPicture::kHeight - 1) / ShownPicture::kHeight);
    if (fx != scaled_x_ || fy != scaled_y_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  ShownPicture::kWidth * fx, ShownPicture::kHeight * fy);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      // Kept even when the texture could not be made, so a size that fails is not tried again on
      // every frame; the plain texture is drawn instead.
      scaled_x_ = fx;
      scaled_y_ = fy;
    }
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      // Drawing must go back to the window before the clear below, which would otherwise wipe the
      // enlarged picture.
      SDL_SetRenderTarget(renderer_, nullptr);
      source = scaled_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // The clear also paints the letterbox, as the copy covers only the picture's own rectangle.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &to);
}

// Copies out what the window shows as ARGB pixels, row after row without gaps. The surface still
// holds the pixels last scaled into it, so it is read as it stands; the renderer has to draw again
// first, which also clears redraw_.
bool SdlVideo::ReadOutput(std::vector<uint32_t>* pixels, int* width, int* height) {
  OutputSize(width, height);
  if (*width <= 0 || *height <= 0) return false;
  pixels->assign(static_cast<size_t>(*width) * *height, 0);
  if (path_ == Path::kSurface) {
    if (!surface_) return false;
    return SDL_ConvertPixels(*width, *height, surface_->format->format, surface_->pixels,
                             surface_->pitch, SDL_PIXELFORMAT_ARGB8888, pixels->data(),
                             *width * 4) == 0;
  }
  if (!renderer_) return false;
  DrawRenderer();  // what was presented is gone from the back buffer
  return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels->data(),
                              *width * 4) == 0;
}

}  // namespace bz
