// src/host/sdl/ -- the SDL2 host: sdl_host (the host's calls, waits and
// events), sdl_video (the window and the two ways of showing the picture),
// sdl_audio, sdl_keys, sdl_pad and the remembered window place. May use
// host/shared/, host/disk/ and the seam (platform/); never the web host.
//
// The host for people: a window that shows display memory through the DAC,
// the keyboard as BIOS key words, the mouse as an interrupt 33h driver, the
// speaker as sound, real time, and real files in the current folder.
//
// There is no thread of the game's own: the window is kept up to date from
// inside the host's waits, at most once per display frame and only when
// something changed, and only when showing it fits before the wait's
// deadline, so no wait ends late because of the picture. Every wait sleeps
// instead of spinning. The window is in sdl_video, the sound in sdl_audio.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "host/disk/disk_files.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_pad.h"
#include "host/sdl/sdl_scripted_input.h"
#include "host/sdl/sdl_video.h"
#include "host/shared/input_host.h"

namespace bz {

class SdlHost final : public InputHost {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    const char* title = "BLOKZAP";
    int scale = 3;            // window size: 320 x 240 times this
    bool sound = true;        // false: the speaker stays silent
    bool show_window = true;  // false: a hidden window (for measuring)
    SdlVideo::Path video = SdlVideo::Path::kAuto;
    std::optional<WindowPlace> place;  // else the scale's window, centred
    // Called with the exit code when the program ends through Exit (or the
    // window is closed), while the window is still there.
    std::function<void(int code)> before_exit;
    // Called on F12 with display memory (null in text mode) and the DAC, to
    // save the picture; F12 gives the game no key word either way.
    std::function<void(const uint8_t* vga, const uint8_t* dac)> screenshot;
  };

  SdlHost();
  ~SdlHost() override;

  // Opens the window and, where it can, the sound. False, with the reason
  // on the standard error, when no window can be had.
  bool Open(const Options& options);
  // Closes the sound and the window; the host's calls then work on without
  // showing anything.
  void Close();

  uint8_t* DisplayMemory() override { return vga_; }
  void SetGraphicsMode() override;
  void SetTextMode() override;
  void SetDacBlock(int first, int count, const uint8_t* table) override;

  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void DelayMs(uint32_t ms) override;
  int32_t NowSeconds() override;
  uint32_t TicksMs() override;
  void WaitUntilMs(uint32_t ticks) override;

#ifdef BLOKZAP_TEST_HOOKS
  // A test build gives the keys and clicks of BLOKZAP_TEST_KEYS here.
  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
#endif

  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;

  void* Allocate(size_t size) override;
  void Release(void* buffer) override;
  uint32_t FreeMemory() override;

  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override;

  // For measuring and testing the host.
  // Shows the current picture now, whatever it costs.
  void PresentNow();
  // Shows what fits of it in the time given; false when nothing did.
  bool PresentWithin(std::chrono::nanoseconds budget);
  std::chrono::nanoseconds FrameInterval() const { return frame_interval_; }
  bool SoundOpen() const { return audio_.IsOpen(); }
  const char* RendererName() const { return video_.PathName(); }
  SDL_Window* window() const { return video_.window(); }
  SdlVideo& video() { return video_; }
  const SdlPads& pads() const { return pads_; }

 private:
  ScreenState Screen() const;
  void Pump();
  void Serve() override { Pump(); }
  void SleepForInput(uint32_t ms) override;
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key, bool down);
  void MouseMoved(int window_x, int window_y);
  void UpdateFrameInterval();
  // Shows the picture if it is time and it fits before the deadline; the
  // time it next wants to show something (max when nothing waits).
  Clock::time_point ShowBefore(Clock::time_point deadline);
  // Serves the window and sleeps until the deadline; with wake_on_input the
  // sleep ends early on a key, a button or a move of the mouse.
  void WaitUntil(Clock::time_point deadline, bool wake_on_input);
  uint32_t MsAt(Clock::time_point t) const;
  [[noreturn]] void Quit();

  SdlVideo video_;
  SdlAudio audio_;
  bool sdl_ready_ = false;
  std::function<void(int code)> before_exit_;
  std::function<void(const uint8_t*, const uint8_t*)> screenshot_;

  uint8_t vga_[kScreenBytes] = {};
  uint8_t dac_[768] = {};
  bool text_mode_ = false;

  Clock::time_point start_;
  Clock::time_point next_frame_;  // no picture before this
  Clock::time_point unshown_since_{};  // a change has waited since then
  bool settled_ = false;  // the last look found nothing, and nothing was drawn since
  Clock::time_point last_pump_{};
  std::chrono::nanoseconds frame_interval_{16'666'667};

  SdlPads pads_{keyboard_};
  bool input_news_ = false;  // a key, button or move came in during a wait

  DiskFolder folder_{"."};

#ifdef BLOKZAP_TEST_HOOKS
  void PlayScript(bool waiting);
  std::optional<ScriptedInput> script_;
#endif
};

}  // namespace bz
