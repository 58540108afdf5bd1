// src/host/shared/ -- what every host shares, tested once: the PC keyboard
// with its key table and typematic and the BIOS key buffer, the interrupt
// 33h mouse driver, the input base of the window and the page
// (input_host.h), gamepad keys, the speaker synth, the DAC conversion, the
// picture's change tracking and its crisp 4:3 scaling, and the cost of a
// presentation. Never included by the core; may use only the seam
// (platform/).
//
// What every host that makes the PC's keyboard and mouse driver out of its
// own machine's input events shares (the SDL window, the browser page): the
// BIOS key buffer fed by the PC keyboard with its typematic, the interrupt
// 33h driver, the key and mouse calls of the game on top of them, and how a
// loop that keeps asking for input without news is put to sleep.
//
// A loop that does nothing but ask for input is waiting for it. The play
// loop asks three times a poll (the keyboard and both buttons) and then
// waits for its pace; whoever asks more often than that without news
// sleeps a little in each question, until the host has news, so a screen
// that waits for a key or a click costs next to nothing and still answers
// at once.
#pragma once

#include <cstdint>

#include "host/shared/bios_keyboard.h"
#include "host/shared/mouse_driver.h"
#include "host/shared/pc_key_table.h"
#include "host/shared/pc_keyboard.h"
#include "platform/platform.h"

namespace bz {

class InputHost : public Host {
 public:
  // Input questions in a row without news that are still answered at once,
  // and the longest sleep of each question after them; the longest sleep
  // of ReadKey between two looks at the host's news.
  static constexpr int kBusyQueries = 3;
  // Input questions in a row without news after which the program is taken
  // to wait for a key or a click (a loop that only asks; the play loop asks
  // a few more than kBusyQueries after a landing, and then waits its pace).
  static constexpr int kWaitingQueries = 16;
  static constexpr uint32_t kIdleQuerySleepMs = 10;
  static constexpr uint32_t kReadKeySleepMs = 250;

  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
  void SetFastRepeat() override { keyboard_.SetFastRepeat(); }

  bool MouseDriverPresent() override { return true; }
  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override;

  void BreakCheckOn() override { break_check_ = true; }

  // What the program waits for, as its calls show it: any key or click (it
  // keeps asking without news, kWaitingQueries times and more: a screen
  // that waits, a pause), a key for a question (it sleeps in ReadKey: the
  // title menu, the line editor), or the next poll of the play loop (it
  // waits for its pace: a game runs).
  // A host that shows controls may show those that serve now.
  enum class Awaiting : uint8_t { kKeyOrClick, kTypedKey, kPlay };
  Awaiting awaiting() const { return awaiting_; }

 protected:
  // Takes in the host's news (its events, the typematic's repeats) without
  // waiting.
  virtual void Serve() = 0;
  // Sleeps up to ms, ending at once on news: a key, a button, a move.
  virtual void SleepForInput(uint32_t ms) = 0;

  // Anything but an input question: the program is doing something, so the
  // next questions are answered at once again.
  void Busy() { empty_queries_ = 0; }
  // The program waits for the pace of its play loop (WaitUntilMs).
  void Paced() {
    Busy();
    awaiting_ = Awaiting::kPlay;
  }

  // A key of the PC keyboard went down at the time `ms` of TicksMs, with
  // the lock keys as the machine reports them; Ctrl-Break ends the program
  // when break checking is on.
  void KeyWentDown(PcKey key, bool caps_lock, bool num_lock, uint32_t ms);
  void KeyWentUp(PcKey key) { keyboard_.KeyUp(key.scan, key.grey); }
  // The window or page lost the keyboard: keys and buttons let go of
  // outside it are let go of here.
  void LetGoOfEverything();

  BiosKeyboard keys_;
  PcKeyboard keyboard_{keys_};
  MouseDriver mouse_;

 private:
  void InputQuery();

  bool break_check_ = false;
  int empty_queries_ = 0;  // input questions in a row that found no news
  Awaiting awaiting_ = Awaiting::kKeyOrClick;
};

}  // namespace bz
