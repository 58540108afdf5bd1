#include "host/sdl/sdl_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "host/sdl/sdl_keys.h"

namespace bz {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The longest sleep without a look at the window.
constexpr auto kLongestSleep = milliseconds(250);
// What a wait keeps back from a presentation's budget: the time to wake and
// return.
constexpr auto kWakeMargin = std::chrono::microseconds(300);
// A picture put off this long makes the cost estimate forget a figure.
constexpr auto kLongPutOff = milliseconds(50);
// The longest the window goes unasked for news.
constexpr auto kPumpInterval = milliseconds(1);
// The renderer draws the whole window or nothing; if that never fits
// between the deadlines, the picture is shown late rather than never.
constexpr auto kLongestUnshown = milliseconds(200);

}  // namespace

SdlHost::SdlHost() : start_(Clock::now()), next_frame_(start_) {}

SdlHost::~SdlHost() { Close(); }

bool SdlHost::Open(const Options& options) {
  if (SDL_Init(0) != 0) {
    std::fprintf(stderr, "BLOKZAP: no window can be opened: %s\n", SDL_GetError());
    return false;
  }
  sdl_ready_ = true;
  SdlVideo::Options video;
  video.title = options.title;
  video.scale = options.scale;
  video.show_window = options.show_window;
  video.path = options.video;
  video.place = options.place;
  before_exit_ = options.before_exit;
  screenshot_ = options.screenshot;
  if (!video_.Open(video)) {
    Close();
    return false;
  }
  UpdateFrameInterval();
  SDL_StopTextInput();
  SDL_Keymod mod = SDL_GetModState();
  keyboard_.SetLocks((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0);
  if (options.sound && !audio_.Open()) {
    std::fprintf(stderr, "BLOKZAP: no sound device: playing without sound\n");
  }
  pads_.Open();
#ifdef BLOKZAP_TEST_HOOKS
  if (const char* text = std::getenv("BLOKZAP_TEST_KEYS"); text && *text) {
    std::string error;
    script_ = ScriptedInput::Parse(text, &error);
    if (!script_) {
      std::fprintf(stderr, "BLOKZAP_TEST_KEYS=%s: %s\n", text, error.c_str());
      std::exit(2);
    }
  }
#endif
  PresentNow();
  return true;
}

void SdlHost::Close() {
  pads_.Close();
  audio_.Close();
  video_.Close();
  if (sdl_ready_) SDL_Quit();
  sdl_ready_ = false;
}

// ---- Display ----------------------------------------------------------------

void SdlHost::SetGraphicsMode() {
  std::memset(vga_, 0, sizeof vga_);
  text_mode_ = false;
}

void SdlHost::SetTextMode() { text_mode_ = true; }

// The new colours are shown with the next picture; the load itself waits
// for nothing, so a fade takes the time its own delays give it.
void SdlHost::SetDacBlock(int first, int count, const uint8_t* table) {
  Busy();
  if (first < 0 || first > 255 || count <= 0) return;
  count = std::min(count, 256 - first);
  std::memcpy(dac_ + 3 * first, table, static_cast<size_t>(3 * count));
}

ScreenState SdlHost::Screen() const {
  return {vga_, dac_, text_mode_, mouse_.PointerVisible() && !text_mode_, mouse_.x() / 2,
          mouse_.y()};
}

void SdlHost::UpdateFrameInterval() {
  SDL_DisplayMode mode;
  SDL_Window* w = video_.window();
  int display = w ? SDL_GetWindowDisplayIndex(w) : 0;
  int hz = 60;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  frame_interval_ = nanoseconds(1'000'000'000 / hz);
}

void SdlHost::PresentNow() {
  const ScreenState screen = Screen();
  video_.Look(screen);
  video_.Present(screen, Clock::duration::max());
  while (video_.Unfinished()) video_.Present(screen, Clock::duration::max());
  next_frame_ = Clock::now() + frame_interval_;
}

bool SdlHost::PresentWithin(std::chrono::nanoseconds budget) {
  const ScreenState screen = Screen();
  return video_.Look(screen) && video_.Present(screen, budget);
}

SdlHost::Clock::time_point SdlHost::ShowBefore(Clock::time_point deadline) {
  const auto now = Clock::now();
  const ScreenState screen = Screen();
  // One picture a display frame (the rest of a picture shown in parts
  // follows as soon as it fits). Before the frame is due, a look tells
  // whether to wake for it; after a look that found nothing new, none until
  // the program may have drawn again.
  if (!video_.Unfinished() && now < next_frame_) {
    if (!settled_ && !video_.Look(screen)) settled_ = true;
    return settled_ ? Clock::time_point::max() : next_frame_;
  }
  if (!video_.Look(screen)) {
    settled_ = true;
    unshown_since_ = {};
    next_frame_ = now + frame_interval_;
    return Clock::time_point::max();
  }
  if (unshown_since_ == Clock::time_point{}) unshown_since_ = now;
  auto budget = deadline - now - kWakeMargin;
  if (video_.path() == SdlVideo::Path::kRenderer && now - unshown_since_ > kLongestUnshown) {
    budget = Clock::duration::max();
  }
  if (budget <= Clock::duration::zero() || !video_.Present(screen, budget)) {
    // It does not fit before this deadline; the next wait tries again.
    if (now - unshown_since_ > kLongPutOff) video_.PutOff();
    return Clock::time_point::max();
  }
  if (video_.Unfinished()) return now;
  unshown_since_ = {};
  next_frame_ = now + frame_interval_;
  return next_frame_;
}

// ---- The window's news ----------------------------------------------------------

// The window system is asked for news at most once a millisecond: the play
// loop asks for input three times a poll, and each look costs a system call.
void SdlHost::Pump() {
  const auto now = Clock::now();
  if (now - last_pump_ < kPumpInterval) return;
  last_pump_ = now;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  keyboard_.Advance(MsAt(now));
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
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        LetGoOfEverything();
        pads_.ReleaseAll();
      } else if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        UpdateFrameInterval();
      }
      video_.HandleEvent(event);
      break;
    default:
      if (pads_.HandleEvent(event, TicksMs())) {
        input_news_ = true;
        break;
      }
      video_.HandleEvent(event);
      break;
  }
}

void SdlHost::HandleKey(const SDL_KeyboardEvent& key, bool down) {
  if (down && key.repeat) return;  // the keyboard repeats by its own rules
  if (down && key.keysym.scancode == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT)) {
    // Alt-Enter switches between the window and the full screen; the game
    // never sees it.
    video_.ToggleFullscreen();
    return;
  }
  if (down && key.keysym.scancode == SDL_SCANCODE_F12) {
    if (screenshot_) screenshot_(text_mode_ ? nullptr : vga_, dac_);  // no key word for the game
    return;
  }
  std::optional<PcKey> pc = PcKeyFor(key.keysym);
  if (!pc) return;
  if (!down) {
    KeyWentUp(*pc);
    return;
  }
  // The key went down when the event was made, not when it is read.
  uint32_t age = SDL_GetTicks() - key.timestamp;
  if (age > 1000) age = 0;
  KeyWentDown(*pc, (key.keysym.mod & KMOD_CAPS) != 0, (key.keysym.mod & KMOD_NUM) != 0,
              TicksMs() - age);
}

void SdlHost::MouseMoved(int window_x, int window_y) {
  int x = 0, y = 0;
  if (video_.DriverPoint(window_x, window_y, &x, &y)) mouse_.Move(x, y);
}

// ---- Keyboard and mouse ----------------------------------------------------------

void SdlHost::SleepForInput(uint32_t ms) { WaitUntil(Clock::now() + milliseconds(ms), true); }

#ifdef BLOKZAP_TEST_HOOKS
uint16_t SdlHost::PeekKey() {
  PlayScript(false);
  return InputHost::PeekKey();
}

uint16_t SdlHost::ReadKey() {
  PlayScript(true);
  return InputHost::ReadKey();
}

// A key goes the way of a key from the window; a click goes straight to the
// mouse driver, at the picture's pixel.
void SdlHost::PlayScript(bool waiting) {
  if (!script_ || !keys_.Empty()) return;
  const std::optional<ScriptedStep> step = script_->Next(TicksMs(), waiting);
  if (!step) return;
  if (step->key == SDL_SCANCODE_UNKNOWN) {
    mouse_.Move(2 * step->x, step->y);
    mouse_.Press(0);
    mouse_.Release(0);
    return;
  }
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event event{};
    event.type = type;
    event.key.timestamp = SDL_GetTicks();
    event.key.keysym.scancode = step->key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(step->key);
    HandleEvent(event);
  }
}
#endif

// ---- Speaker and time ------------------------------------------------------------------

void SdlHost::ToneOn(uint16_t hz) {
  Busy();
  audio_.Tone(hz);
}

void SdlHost::ToneOff() {
  Busy();
  audio_.Tone(0);
}

uint32_t SdlHost::MsAt(Clock::time_point t) const {
  return static_cast<uint32_t>(duration_cast<milliseconds>(t - start_).count());
}

uint32_t SdlHost::TicksMs() { return MsAt(Clock::now()); }

int32_t SdlHost::NowSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

void SdlHost::DelayMs(uint32_t ms) {
  Busy();
  WaitUntil(Clock::now() + milliseconds(ms), false);
}

void SdlHost::WaitUntilMs(uint32_t ticks) {
  Paced();
  const auto now = Clock::now();
  const int32_t ahead = static_cast<int32_t>(ticks - MsAt(now));
  // ticks names a whole millisecond of the clock; it is reached at its start.
  const auto now_ms = start_ + milliseconds(duration_cast<milliseconds>(now - start_).count());
  WaitUntil(ahead > 0 ? now_ms + milliseconds(ahead) : now, false);
}

void SdlHost::WaitUntil(Clock::time_point deadline, bool wake_on_input) {
  input_news_ = false;
  settled_ = false;  // the program may have drawn since the last look
  for (;;) {
    Pump();
    if (wake_on_input && (input_news_ || !keys_.Empty())) return;
    if (Clock::now() >= deadline) return;
    Clock::time_point wake = std::min(deadline, ShowBefore(deadline));
    const auto now = Clock::now();
    if (now >= deadline) return;
    wake = std::min(wake, now + kLongestSleep);
    if (std::optional<uint32_t> repeat = keyboard_.NextRepeatMs()) {
      // Repeat times are on the wrapping millisecond clock.
      const int32_t ahead = static_cast<int32_t>(*repeat - MsAt(now));
      wake = std::min(wake, now + milliseconds(std::max(ahead, 0)));
    }
    if (wake <= now) continue;
    if (wake_on_input && video_.window()) {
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
  Busy();
  return folder_.OpenRead(name);
}

std::unique_ptr<HostFile> SdlHost::OpenWrite(const char* name) {
  Busy();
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
  if (before_exit_) before_exit_(code);
  Close();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace bz
