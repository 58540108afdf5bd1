// The host for people: a window that shows display memory through the DAC,
// the keyboard as BIOS key words, the mouse as an interrupt 33h driver, the
// speaker as sound, real time, and real files in the current folder.
//
// There is no thread of the game's own: the window is kept up to date from
// inside the host's calls (every wait, key peek and DAC load), at the
// display's refresh rate, and every wait sleeps instead of spinning.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/bios_keyboard.h"
#include "platform/disk/disk_files.h"
#include "platform/mouse_driver.h"
#include "platform/pc_keyboard.h"
#include "platform/platform.h"
#include "platform/speaker_synth.h"

namespace bz {

class SdlHost final : public Host {
 public:
  struct Options {
    const char* title = "BLOKZAP";
    int scale = 3;            // window size: 320 x 240 times this
    bool sound = true;        // false: the speaker stays silent
    bool show_window = true;  // false: a hidden window (for measuring)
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

  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
  void SetFastRepeat() override;

  bool MouseDriverPresent() override { return true; }
  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override;

  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void DelayMs(uint32_t ms) override;
  int32_t NowSeconds() override;
  uint32_t TicksMs() override;
  void WaitUntilMs(uint32_t ticks) override;

  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;

  void* Allocate(size_t size) override;
  void Release(void* buffer) override;
  uint32_t FreeMemory() override;

  void BreakCheckOn() override { break_check_ = true; }
  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override;

  // For measuring the host: one presentation of the current picture, changed
  // or not, and the time between two presentations.
  void PresentNow();
  std::chrono::nanoseconds FrameInterval() const { return frame_interval_; }
  bool SoundOpen() const { return audio_device_ != 0; }
  const char* RendererName() const;
  SDL_Window* window() const { return window_; }

 private:
  using Clock = std::chrono::steady_clock;

  void Service();
  void InputQuery();
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key, bool down);
  void MouseMoved(int window_x, int window_y);
  bool CreateTextures();
  void PresentIfDue();
  void Present(bool force);
  void Render();
  SDL_Rect PictureRect(int width, int height) const;
  void UpdateFrameInterval();
  // Serves the window and sleeps until the deadline; with wake_on_input the
  // sleep ends early on a key, a button or a move of the mouse.
  void WaitUntil(Clock::time_point deadline, bool wake_on_input);
  Clock::time_point NextWake(Clock::time_point deadline) const;
  uint32_t MsAt(Clock::time_point t) const;
  void Tone(uint16_t hz);
  static void AudioCallback(void* self, Uint8* stream, int len);
  [[noreturn]] void Quit();

  Options options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // 320 x 200
  SDL_Texture* scaled_ = nullptr;   // the picture at a whole multiple, when it can be had
  int scaled_factor_ = 0;
  bool sharp_scaling_ = false;
  bool video_ready_ = false;
  bool audio_ready_ = false;

  uint8_t vga_[kScreenBytes] = {};
  uint8_t dac_[768] = {};
  bool text_mode_ = false;

  // What the window shows now.
  uint8_t shown_vga_[kScreenBytes] = {};
  uint32_t argb_[256] = {};
  uint32_t frame_[kScreenBytes] = {};
  bool dac_changed_ = true;
  bool must_present_ = true;  // the window needs drawing even if nothing changed
  bool shown_text_mode_ = false;
  bool shown_pointer_ = false;
  int shown_pointer_x_ = -1, shown_pointer_y_ = -1;
  bool settled_ = false;  // the last look found nothing new to show

  Clock::time_point start_;
  Clock::time_point next_frame_;
  std::chrono::nanoseconds frame_interval_{16'666'667};

  BiosKeyboard keys_;
  PcKeyboard keyboard_{keys_};
  bool break_check_ = false;
  int empty_queries_ = 0;  // input questions in a row that found no news
  bool input_news_ = false;  // a key, button or move came in during a wait

  MouseDriver mouse_;

  SDL_AudioDeviceID audio_device_ = 0;
  std::unique_ptr<SpeakerSynth> synth_;
  int64_t latency_samples_ = 0;
  // When the sound callback last ran and the sample it began with.
  Clock::time_point anchor_time_{};
  int64_t anchor_sample_ = 0;
  bool anchored_ = false;

  DiskFolder folder_{"."};
};

}  // namespace bz
