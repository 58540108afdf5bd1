// What the recording and the playback of a run both keep, so that they
// agree on every prediction: the run's clock as far as the program knows
// it, the last answers of the calls, when the next check is due and the
// hash of the calls since the last one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/replay/replay_format.h"

namespace bz::replay {

// A time mark is written when the run's clock is found this much ahead of
// what the program's calls told it (it waited in a call for a key, say).
inline constexpr int32_t kMarkAfterMs = 50;
// A check is written once a second of the run's clock.
inline constexpr uint32_t kCheckEveryMs = 1000;

class Expectations {
 public:
  // ---- The run's clock ----
  uint32_t now() const { return now_; }
  // Milliseconds of the run so far (never going back).
  uint64_t run_ms() const { return run_ms_; }
  void Advance(uint32_t ms) { MoveTo(now_ + ms); }
  void WaitUntil(uint32_t ticks) {
    if (static_cast<int32_t>(ticks - now_) > 0) MoveTo(ticks);
  }
  void MoveTo(uint32_t ticks) {
    const int32_t step = static_cast<int32_t>(ticks - now_);
    if (step > 0) run_ms_ += static_cast<uint32_t>(step);
    now_ = ticks;
  }

  // ---- Checks ----
  bool CheckDue() const { return static_cast<int32_t>(now_ - next_check_) >= 0; }
  uint16_t CallsHash() const { return static_cast<uint16_t>(calls_hash_ ^ (calls_hash_ >> 16)); }
  void Checked() {
    next_check_ = now_ + kCheckEveryMs;
    calls_hash_ = kFnv32Start;
  }
  // Every input call, with what it asked.
  void Called(Call call, uint16_t a = 0, uint16_t b = 0) {
    const uint8_t bytes[5] = {static_cast<uint8_t>(call), static_cast<uint8_t>(a),
                              static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(b),
                              static_cast<uint8_t>(b >> 8)};
    calls_hash_ = Fnv32(bytes, sizeof bytes, calls_hash_);
    ++calls_;
  }
  uint64_t calls() const { return calls_; }

  // ---- The predicted answers ----
  int32_t seconds = 0;
  uint16_t peek = 0;
  uint16_t read = 0;
  bool mouse_present = false;
  uint16_t PredictedRead() const { return peek != 0 ? peek : read; }
  // The mouse driver's last answer to the same function and button; the
  // questions the game asks have a place, others are predicted all zero.
  MouseRegs* MouseSlot(uint16_t function, uint16_t button) {
    if (function >= 8 || button >= 2) return nullptr;
    return &mouse_[function * 2 + button];
  }

 private:
  uint32_t now_ = 0;
  uint64_t run_ms_ = 0;
  uint32_t next_check_ = kCheckEveryMs;
  uint32_t calls_hash_ = kFnv32Start;
  uint64_t calls_ = 0;
  MouseRegs mouse_[16];
};

// Loads count DAC entries from first on into dac (768 bytes), as the
// hosts' SetDacBlock does: entries outside 0..255 are left out.
inline void CopyDacBlock(uint8_t* dac, int first, int count, const uint8_t* table) {
  const int from = first < 0 ? 0 : first;
  const int to = first + count > 256 ? 256 : first + count;
  if (from < to) std::memcpy(dac + 3 * from, table + 3 * (from - first), static_cast<size_t>(3 * (to - from)));
}

// Display memory and the DAC as the checks see them.
inline uint32_t ScreenHash(const uint8_t* vga, size_t vga_size, const uint8_t* dac) {
  return Fnv32(dac, 768, Fnv32(vga, vga_size));
}

// Something above the host that looks at the program at every input call
// and notes what it sees (the desktop's watcher of games and high scores).
// The recording keeps its notes; a playback takes them again and checks
// that they are the same.
class Watcher {
 public:
  virtual ~Watcher() = default;
  // The program seeded its random numbers (the play loop does, once a game).
  virtual void Seeded() {}
  // At an input call: appends what is worth a note now.
  virtual void Look(std::vector<std::string>& notes) = 0;
  // At the end of the run.
  virtual void End(std::vector<std::string>& notes) { (void)notes; }
};

}  // namespace bz::replay
