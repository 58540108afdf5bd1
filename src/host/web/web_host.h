// src/host/web/ -- the browser host (web_host.js is its page side). May use
// host/shared/, host/disk/ and the seam (platform/); never the SDL host.
//
// The host for a browser tab: display memory shown on a canvas through the
// DAC, the page's keys as BIOS key words, the mouse over the canvas as an
// interrupt 33h driver, the page's touch buttons and typed characters as
// keys, the speaker through Web Audio, the delivered data files in the
// page's file system and the files the program writes kept in the browser's
// storage. Built with emscripten; every blocking wait yields
// to the browser (ASYNCIFY), so the page stays alive while the game waits.
// The browser's side of it is web_host.js.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/disk_files.h"
#include "host/shared/input_host.h"
#include "host/shared/picture_scaler.h"
#include "host/shared/shown_picture.h"
#include "host/shared/speaker_synth.h"
#include "host/shared/touch_keys.h"

namespace bz {

class WebHost final : public InputHost {
 public:
  // The delivered data files are in data_path; the files the program
  // writes go to saved_path (kept in the browser's storage) and are read
  // from there before the delivered ones.
  WebHost(const char* data_path, const char* saved_path);
  ~WebHost() override;

  // Takes the page's canvas, keys and mouse; the sound starts with the
  // player's first key or click.
  void Open();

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

  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;

  void* Allocate(size_t size) override;
  void Release(void* buffer) override;
  uint32_t FreeMemory() override;

  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override;

  // Called by the page's sound: count samples at rate, starting the synth
  // on the first call. Returns where they are.
  float* RenderSound(int rate, int count);

  // ---- Recordings of the page's runs ----
  // Called at a wait of the program after the page's "Download recording"
  // button was pressed (at a wait the run stands between two of its
  // calls: a recording cut there plays to its end).
  std::function<void()> recording_asked;
  // Called by Exit before the page ends the program.
  std::function<void(int code)> before_exit;
  // Gives the page a recording of program ("blokzap"): saved as a file at
  // once (download), or kept for the page's end screen.
  void OfferRecording(const std::vector<uint8_t>& bytes, const char* program, bool download);
  // Called each time the host looks at the page's news (at the program's
  // input calls and waits).
  std::function<void()> looked;
  // Tells the page a game put a new row into the local high-score table
  // (the name in UTF-8): its world table's button may offer the run.
  void TellNewRow(const std::string& name, uint32_t points, int place);
  // The recording the page was given to play (dropped on it or opened),
  // with its file's name; nothing when the page plays.
  std::optional<std::vector<uint8_t>> GivenRecording(std::string* name);
  // The page shows a replay: its title and its line say so.
  void ShowReplay();

 private:
  // Handles the page's news and shows the picture when one is due (unless
  // present is false).
  void Service(bool present = true);
  void Serve() override { Service(); }
  void SleepForInput(uint32_t ms) override;
  void HandleEvents();
  void PresentIfDue();
  void Present();
  void Resize(int width, int height, bool whole);
  // Serves the page and sleeps until the deadline (a millisecond time of
  // the page's clock); with wake_on_input the sleep ends early on a key, a
  // button or a move of the mouse. A paced wait ends at the first display
  // frame at or after the deadline.
  void WaitUntil(double deadline, bool wake_on_input, bool paced);
  double NextWake(double deadline) const;
  void Tone(uint16_t hz);
  static bool Audible(uint16_t hz);

  uint8_t vga_[kScreenBytes] = {};
  uint8_t dac_[768] = {};
  bool text_mode_ = false;

  // What the canvas shows now: the picture (red and blue swapped for the
  // canvas's byte order), scaled to the canvas's pixels.
  ShownPicture shown_{true};
  PictureScaler scaler_;
  std::vector<uint32_t> canvas_;
  bool settled_ = false;  // the canvas shows what there is to show
  double next_look_ms_ = 0;

  double start_ms_ = 0;

  bool input_news_ = false;
  bool recording_wanted_ = false;
  // The page's touch buttons, and what the page was last told the program
  // waits for (it shows the buttons that serve then).
  TouchKeys touch_{keyboard_};
  int told_awaiting_ = -1;

  std::unique_ptr<SpeakerSynth> synth_;
  std::unique_ptr<float[]> sound_buffer_;
  int sound_buffer_size_ = 0;
  int64_t latency_samples_ = 0;
  uint16_t speaker_hz_ = 0;
  bool sound_running_ = false;
  double silent_since_ms_ = 0;
  // When the sound was last asked for, and the sample it began with.
  double anchor_ms_ = 0;
  int64_t anchor_sample_ = 0;

  DiskFolder data_;
  DiskFolder saved_;
};

}  // namespace bz
