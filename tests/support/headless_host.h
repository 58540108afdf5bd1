// The host the tests run the game on: display memory and DAC as arrays, a
// virtual clock, scripted keys and mouse events, a tone log, files in memory,
// allocation failures on demand, and an Exit that unwinds to the test.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/shared/bios_keyboard.h"
#include "host/shared/mouse_driver.h"
#include "platform/platform.h"

namespace bz {

// Thrown by Exit: the program ended with this code.
struct ExitCalled {
  int code;
};

// Thrown when the program waits for input and the script has nothing more
// to give (or it keeps polling long after the script ran out).
struct ScriptExhausted {};

// The key word the US keyboard gives for a character (letters, digits,
// space, punctuation of the main keyboard, Enter for '\n'); a character it
// has no key for comes as the word of that character alone.
uint16_t KeyWordForChar(char ch);

struct ToneEvent {
  uint32_t ms;  // virtual time of the change
  uint16_t hz;  // 0 = speaker off
  bool operator==(const ToneEvent&) const = default;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;

  // ---- Script of input --------------------------------------------------------
  // Each scripted event is released when everything scripted before it has
  // been consumed (a key read out of the buffer, a mouse change seen by a
  // driver call) and, with After(), a virtual delay has passed since then.
  HeadlessHost& Key(uint16_t word);
  HeadlessHost& Keys(std::initializer_list<uint16_t> words);
  // Types the characters of a text as key words (letters, digits, space,
  // punctuation of the main keyboard, Enter for '\n').
  HeadlessHost& Type(const std::string& text);
  // Mouse, in screen pixels (the driver sees x doubled).
  HeadlessHost& MoveTo(int x, int y);
  HeadlessHost& Press(int button);
  HeadlessHost& Release(int button);
  HeadlessHost& Click(int x, int y, int button = 0);  // move, press, release
  // The next scripted event is released ms after the one before it was consumed.
  HeadlessHost& After(uint32_t ms);
  // Puts words straight into the type-ahead buffer now (as if typed earlier).
  void TypeAhead(std::initializer_list<uint16_t> words);
  // Whether key words wait in the type-ahead buffer.
  bool KeysWaiting() const { return !keyboard_.Empty(); }
  bool ScriptDone() const { return script_.empty(); }

  // How long (virtual ms) the program may keep polling after the script ran
  // out before ScriptExhausted is thrown.
  uint32_t idle_limit_ms = 30000;

  // ---- What the program did ------------------------------------------------------
  std::vector<ToneEvent> tones;
  std::string stdout_text;
  bool text_mode = false;
  bool graphics_mode = false;
  int dac_uploads = 0;
  int fast_repeat_calls = 0;
  uint8_t screen[kScreenBytes] = {};
  uint8_t dac[768] = {};

  uint8_t Pixel(int x, int y) const { return screen[y * kScreenWidth + x]; }
  // Writes the screen, seen through the DAC, as a PNG file.
  bool DumpPng(const std::string& path) const;

  // ---- Set-up of the machine -------------------------------------------------------
  bool mouse_installed = false;   // a driver on interrupt 33h
  bool mouse_answers_reset = true;
  MouseDriver mouse;
  int mouse_calls = 0;
  std::map<int, int> mouse_calls_by_function;

  // Files of the current folder, by name.
  std::map<std::string, std::vector<uint8_t>> files;
  void PutFile(const std::string& name, std::vector<uint8_t> bytes) { files[name] = std::move(bytes); }
  // Copies every file of a real folder into the in-memory folder.
  void LoadFolder(const std::string& path);
  // Every open, in order: "r NAME" for reading, "w NAME" for writing, with
  // the name as the program asked for it (found or not).
  std::vector<std::string> open_log;
  bool fail_open_write = false;  // OpenWrite gives no file
  bool fail_finish = false;      // a written file cannot be completed

  // Allocation failures on demand: the allocation with this (0-based) number
  // from now on fails, and every later one when fail_all_after is set.
  void FailAllocation(int nth_from_now, bool fail_all_after = false);
  uint32_t free_memory = 412160;
  size_t live_allocations() const { return allocations_.size(); }

  // Random numbers: when non-empty, Random() hands these out first.
  std::deque<uint16_t> random_script;
  int random_calls = 0;

  // Virtual time.
  uint64_t now_us = 0;
  int32_t epoch_seconds = 1000000000;
  uint32_t Ms() const { return static_cast<uint32_t>(now_us / 1000); }

  // ---- Host ----------------------------------------------------------------------------
  uint8_t* DisplayMemory() override { return screen; }
  void SetGraphicsMode() override;
  void SetTextMode() override;
  void SetDacBlock(int first, int count, const uint8_t* table) override;
  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
  void SetFastRepeat() override { ++fast_repeat_calls; }
  bool MouseDriverPresent() override { return mouse_installed; }
  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void DelayMs(uint32_t ms) override;
  int32_t NowSeconds() override;
  uint32_t TicksMs() override { return Ms(); }
  void WaitUntilMs(uint32_t ticks) override;
  uint16_t Random() override;
  void SeedRandom(uint32_t seed) override;
  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;
  void* Allocate(size_t size) override;
  void Release(void* buffer) override;
  uint32_t FreeMemory() override { return free_memory; }
  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override { stdout_text += text; }

  bool speaker_on = false;
  uint16_t speaker_hz = 0;

 private:
  enum class Kind { Key, Move, Press, Release, Delay };
  struct Event {
    Kind kind;
    int a = 0;
    int b = 0;
  };
  // Releases the scripted events that are due; with wait set, advances the
  // clock to the next one instead of leaving it pending.
  void Feed(bool wait);
  void Idle(uint32_t us);
  bool Consumed() const;
  std::string FindFile(const std::string& name) const;

  BiosKeyboard keyboard_;
  std::deque<Event> script_;
  uint64_t pending_since_us_ = 0;  // when the events before the next were consumed
  bool mouse_event_unseen_ = false;
  uint64_t exhausted_at_us_ = 0;
  bool exhausted_ = false;
  std::map<void*, size_t> allocations_;
  int fail_countdown_ = -1;
  bool fail_all_after_ = false;
};

}  // namespace bz
