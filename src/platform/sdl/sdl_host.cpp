#include "platform/sdl/sdl_host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/pc_key_table.h"
#include "platform/video_out.h"

namespace bz {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Input questions in a row without news that are still answered at once,
// and the longest sleep of each question after them (any key, button or
// move of the mouse ends it at once).
constexpr int kBusyQueries = 3;
constexpr auto kIdleQuerySleep = milliseconds(10);
// The longest sleep without a look at the window.
constexpr auto kLongestSleep = milliseconds(250);

// Letters go by the letter the keyboard layout gives them, every other key
// by its place on the keyboard (SDL's scancodes are USB HID usages).
std::optional<PcKey> PcKeyFor(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return PcKeyForLetter(static_cast<char>(key.sym));
  return PcKeyForUsage(static_cast<uint16_t>(key.scancode));
}

}  // namespace

SdlHost::SdlHost() : start_(Clock::now()), next_frame_(start_) {}

SdlHost::~SdlHost() { Close(); }

bool SdlHost::Open(const Options& options) {
  options_ = options;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "BLOKZAP: no window can be opened: %s\n", SDL_GetError());
    return false;
  }
  video_ready_ = true;
  const int scale = std::max(1, options.scale);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (options.show_window ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  window_ = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             320 * scale, 240 * scale, flags);
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (!renderer_ || !CreateTextures()) {
    std::fprintf(stderr, "BLOKZAP: no window can be opened: %s\n", SDL_GetError());
    Close();
    return false;
  }
  SDL_RendererInfo info;
  sharp_scaling_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                   !(info.flags & SDL_RENDERER_SOFTWARE) && SDL_RenderTargetSupported(renderer_);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  SDL_ShowCursor(SDL_DISABLE);  // the driver's pointer is drawn into the picture
  SDL_StopTextInput();
  UpdateFrameInterval();
  SDL_Keymod mod = SDL_GetModState();
  keyboard_.SetLocks((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0);

  if (options.sound && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    audio_ready_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 256;
    want.callback = &SdlHost::AudioCallback;
    want.userdata = this;
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                            SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (audio_device_ != 0) {
      synth_ = std::make_unique<SpeakerSynth>(have.freq);
      // A change is heard two buffers after it is made: late enough that the
      // buffer being filled never has to take it back, soon enough to be
      // heard with the picture.
      latency_samples_ = 2 * static_cast<int64_t>(have.samples);
      SDL_PauseAudioDevice(audio_device_, 0);
    }
  }
  Present(true);
  return true;
}

// The 320 x 200 picture, enlarged without smoothing; the whole-multiple
// copy of it is made when first drawn.
bool SdlHost::CreateTextures() {
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (texture_) SDL_DestroyTexture(texture_);
  scaled_ = nullptr;
  scaled_factor_ = 0;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kScreenWidth, kScreenHeight);
  if (!texture_) return false;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  return true;
}

void SdlHost::Close() {
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
  }
  if (audio_ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_ready_ = false;
  synth_.reset();
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  scaled_ = texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (video_ready_) SDL_Quit();
  video_ready_ = false;
}

// ---- Display ----------------------------------------------------------------

void SdlHost::SetGraphicsMode() {
  std::memset(vga_, 0, sizeof vga_);
  text_mode_ = false;
  Service();
}

void SdlHost::SetTextMode() {
  text_mode_ = true;
  Service();
}

void SdlHost::SetDacBlock(int first, int count, const uint8_t* table) {
  empty_queries_ = 0;
  if (first < 0 || first > 255 || count <= 0) return;
  count = std::min(count, 256 - first);
  std::memcpy(dac_ + 3 * first, table, static_cast<size_t>(3 * count));
  dac_changed_ = true;
  // The new colours are shown with the next picture of the display, and the
  // load waits for it, as a program waiting for the vertical retrace does:
  // every step of a fade is seen.
  WaitUntil(next_frame_, false);
}

void SdlHost::UpdateFrameInterval() {
  SDL_DisplayMode mode;
  int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  int hz = 60;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  frame_interval_ = nanoseconds(1'000'000'000 / hz);
}

void SdlHost::PresentIfDue() {
  if (Clock::now() >= next_frame_) Present(false);
}

void SdlHost::PresentNow() { Present(true); }

const char* SdlHost::RendererName() const {
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
  return info.name;
}

void SdlHost::Present(bool force) {
  next_frame_ = Clock::now() + frame_interval_;
  if (!texture_) return;
  const bool pointer = mouse_.PointerVisible() && !text_mode_;
  const int px = mouse_.x() / 2, py = mouse_.y();
  const bool changed = force || must_present_ || dac_changed_ || text_mode_ != shown_text_mode_ ||
                       pointer != shown_pointer_ ||
                       (pointer && (px != shown_pointer_x_ || py != shown_pointer_y_)) ||
                       (!text_mode_ && std::memcmp(vga_, shown_vga_, sizeof vga_) != 0);
  settled_ = !changed;
  if (!changed) return;

  if (dac_changed_) DacToArgb(dac_, argb_);
  if (text_mode_) {
    // The text screen is empty: what is printed goes to the standard output.
    std::fill(std::begin(frame_), std::end(frame_), 0xFF000000u);
  } else {
    std::memcpy(shown_vga_, vga_, sizeof vga_);
    ConvertFrame(shown_vga_, argb_, frame_);
    if (pointer) DrawPointer(frame_, px, py);
  }
  dac_changed_ = false;
  must_present_ = false;
  shown_text_mode_ = text_mode_;
  shown_pointer_ = pointer;
  shown_pointer_x_ = px;
  shown_pointer_y_ = py;
  SDL_UpdateTexture(texture_, nullptr, frame_, kScreenWidth * 4);
  Render();
}

// The picture at the display's 4:3 shape, as large as the window allows,
// centred; in pixels of a width x height output.
SDL_Rect SdlHost::PictureRect(int width, int height) const {
  SDL_Rect r;
  if (width * 3 > height * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

void SdlHost::Render() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const SDL_Rect dst = PictureRect(out_w, out_h);

  // Pixels stay sharp: the picture is first enlarged by a whole factor
  // without smoothing, and only that is stretched to the window, so rows of
  // the 200-line picture keep one height. Without a graphics processor
  // the smoothing costs more than it is worth, and the picture is stretched
  // as it is.
  SDL_Texture* source = texture_;
  const int factor = std::max(1, std::min((dst.w + kScreenWidth - 1) / kScreenWidth,
                                          (dst.h + kScreenHeight - 1) / kScreenHeight));
  if (sharp_scaling_) {
    if (factor != scaled_factor_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * factor, kScreenHeight * factor);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scaled_factor_ = factor;
    }
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      source = scaled_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

// ---- The window's news ----------------------------------------------------------

void SdlHost::Service() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  keyboard_.Advance(TicksMs());
  PresentIfDue();
}

void SdlHost::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window is the Ctrl-Break of today: the program ends at
      // once; files being written keep their old contents.
      Quit();
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      HandleKey(event.key, event.type == SDL_KEYDOWN);
      input_news_ = true;
      break;
    case SDL_MOUSEMOTION:
      MouseMoved(event.motion.x, event.motion.y);
      input_news_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseMoved(event.button.x, event.button.y);
      int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                   : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                             : -1;
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        mouse_.Press(button);
      } else {
        mouse_.Release(button);
      }
      input_news_ = true;
      settled_ = false;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys and buttons let go of outside the window are let go of here.
          keyboard_.ReleaseAll();
          mouse_.Release(0);
          mouse_.Release(1);
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          UpdateFrameInterval();
          break;
        default:
          break;
      }
      must_present_ = true;
      settled_ = false;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is lost with the device; the picture is made anew.
      CreateTextures();
      must_present_ = true;
      settled_ = false;
      break;
    case SDL_RENDER_TARGETS_RESET:
      must_present_ = true;
      settled_ = false;
      break;
    default:
      break;
  }
}

void SdlHost::HandleKey(const SDL_KeyboardEvent& key, bool down) {
  if (down && key.repeat) return;  // the keyboard repeats by its own rules
  if (down && key.keysym.scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT)) {
    // Alt-Enter switches between the window and the full screen; the game
    // never sees it.
    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  std::optional<PcKey> pc = PcKeyFor(key.keysym);
  if (!pc) return;
  if (!down) {
    keyboard_.KeyUp(pc->scan, pc->grey);
    return;
  }
  if (pc->scan != scan::kCapsLock && pc->scan != scan::kNumLock) {
    keyboard_.SetLocks((key.keysym.mod & KMOD_CAPS) != 0, (key.keysym.mod & KMOD_NUM) != 0);
  }
  // The key went down when the event was made, not when it is read.
  uint32_t age = SDL_GetTicks() - key.timestamp;
  if (age > 1000) age = 0;
  keyboard_.KeyDown(pc->scan, pc->grey, TicksMs() - age);
  if (keyboard_.TakeBreak() && break_check_) Quit();
  settled_ = false;
}

void SdlHost::MouseMoved(int window_x, int window_y) {
  if (!renderer_) return;
  int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const SDL_Rect r = PictureRect(out_w, out_h);
  if (win_w <= 0 || win_h <= 0 || r.w <= 0 || r.h <= 0) return;
  // Window points to output pixels (they differ on high-density displays),
  // then to the driver's 640 x 200 range.
  const double ox = static_cast<double>(window_x) * out_w / win_w;
  const double oy = static_cast<double>(window_y) * out_h / win_h;
  const int x = static_cast<int>(std::floor((ox - r.x) * 640.0 / r.w));
  const int y = static_cast<int>(std::floor((oy - r.y) * 200.0 / r.h));
  mouse_.Move(x, y);
  settled_ = false;
}

// ---- Keyboard and mouse ----------------------------------------------------------

// A loop that does nothing but ask for input is waiting for it. The play
// loop asks three times per poll (the keyboard and both buttons) and then
// waits for its pace; whoever asks more often than that without news
// sleeps a little in each question, until the window has news, so a screen
// that waits for a key or click costs next to nothing and still answers at
// once.
void SdlHost::InputQuery() {
  if (++empty_queries_ > kBusyQueries) {
    WaitUntil(Clock::now() + kIdleQuerySleep, true);
  } else {
    Service();
  }
}

uint16_t SdlHost::PeekKey() {
  if (keys_.Empty()) {
    InputQuery();
  } else {
    Service();
  }
  uint16_t word = keys_.Peek();
  if (word != 0) empty_queries_ = 0;
  return word;
}

uint16_t SdlHost::ReadKey() {
  empty_queries_ = 0;
  Service();
  while (keys_.Empty()) WaitUntil(Clock::now() + kLongestSleep, true);
  return keys_.Pop();
}

void SdlHost::SetFastRepeat() { keyboard_.SetFastRepeat(); }

void SdlHost::MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  InputQuery();
  const uint16_t function = ax;
  const uint16_t held = mouse_.Buttons();
  mouse_.Call(ax, bx, cx, dx);
  // News: a press or release counted, or a button that changed.
  if (((function == 5 || function == 6) && bx != 0) || (function == 3 && bx != held)) {
    empty_queries_ = 0;
  }
}

// ---- Speaker and time ------------------------------------------------------------------

void SdlHost::AudioCallback(void* self_ptr, Uint8* stream, int len) {
  auto* self = static_cast<SdlHost*>(self_ptr);
  self->anchor_time_ = Clock::now();
  self->anchor_sample_ = self->synth_->position();
  self->anchored_ = true;
  self->synth_->Render(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)));
}

void SdlHost::Tone(uint16_t hz) {
  empty_queries_ = 0;
  if (audio_device_ == 0) return;
  const auto now = Clock::now();
  SDL_LockAudioDevice(audio_device_);
  int64_t at = synth_->position();
  if (anchored_) {
    at = anchor_sample_ +
         duration_cast<nanoseconds>(now - anchor_time_).count() * synth_->sample_rate() /
             1'000'000'000;
  }
  synth_->Schedule(at + latency_samples_, hz);
  SDL_UnlockAudioDevice(audio_device_);
}

void SdlHost::ToneOn(uint16_t hz) { Tone(hz); }
void SdlHost::ToneOff() { Tone(0); }

uint32_t SdlHost::MsAt(Clock::time_point t) const {
  return static_cast<uint32_t>(duration_cast<milliseconds>(t - start_).count());
}

uint32_t SdlHost::TicksMs() { return MsAt(Clock::now()); }

int32_t SdlHost::NowSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

void SdlHost::DelayMs(uint32_t ms) {
  empty_queries_ = 0;
  WaitUntil(Clock::now() + milliseconds(ms), false);
}

void SdlHost::WaitUntilMs(uint32_t ticks) {
  empty_queries_ = 0;
  const auto now = Clock::now();
  const int32_t ahead = static_cast<int32_t>(ticks - MsAt(now));
  // ticks names a whole millisecond of the clock; it is reached at its start.
  const auto now_ms = start_ + milliseconds(duration_cast<milliseconds>(now - start_).count());
  WaitUntil(ahead > 0 ? now_ms + milliseconds(ahead) : now, false);
}

SdlHost::Clock::time_point SdlHost::NextWake(Clock::time_point deadline) const {
  Clock::time_point wake = std::min(deadline, Clock::now() + kLongestSleep);
  if (!settled_) wake = std::min(wake, next_frame_);
  if (std::optional<uint32_t> repeat = keyboard_.NextRepeatMs()) {
    // Repeat times are on the wrapping millisecond clock.
    const auto now = Clock::now();
    const int32_t ahead = static_cast<int32_t>(*repeat - MsAt(now));
    wake = std::min(wake, now + milliseconds(std::max(ahead, 0)));
  }
  return wake;
}

void SdlHost::WaitUntil(Clock::time_point deadline, bool wake_on_input) {
  input_news_ = false;
  for (;;) {
    Service();
    if (wake_on_input && (input_news_ || !keys_.Empty())) return;
    const auto now = Clock::now();
    if (now >= deadline) return;
    const auto wake = NextWake(deadline);
    if (wake <= now) continue;
    if (wake_on_input && video_ready_) {
      // Sleeps in the window system until an event or the wake-up time.
      const auto ms = duration_cast<milliseconds>(wake - now + milliseconds(1) - nanoseconds(1));
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(ms.count()))) HandleEvent(event);
    } else {
      std::this_thread::sleep_until(wake);
    }
  }
}

// ---- Files, memory, process ----------------------------------------------------------

std::unique_ptr<HostFile> SdlHost::OpenRead(const char* name) {
  empty_queries_ = 0;
  return folder_.OpenRead(name);
}

std::unique_ptr<HostFile> SdlHost::OpenWrite(const char* name) {
  empty_queries_ = 0;
  return folder_.OpenWrite(name);
}

void* SdlHost::Allocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void SdlHost::Release(void* buffer) { std::free(buffer); }

uint32_t SdlHost::FreeMemory() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

void SdlHost::PrintText(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void SdlHost::Quit() { Exit(0); }

void SdlHost::Exit(int code) {
  DiscardUnfinishedWrites();
  Close();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace bz
