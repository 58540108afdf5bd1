// The PC speaker as sound samples: the 8253 timer divides its 1,193,181 Hz
// clock by 1,193,181 / hz and drives the speaker with a square wave. The
// wave is made band-limited (from tables of odd harmonics, one table per
// octave), so a tone whose fundamental lies above hearing stays silent
// instead of folding back as an audible alias. Every change carries the
// sample at which it is heard, so changes a millisecond apart keep their
// order and spacing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bz {

class SpeakerSynth {
 public:
  static constexpr uint32_t kTimerClock = 1193181;
  // Partials above this are left out; a fundamental above it is silence.
  static constexpr double kHearingLimitHz = 20000.0;
  static constexpr int kMaxPending = 1024;

  explicit SpeakerSynth(int sample_rate, float volume = 0.2f);

  // The frequency the timer really makes for a requested hz (above 18).
  static double TimerFrequency(uint16_t hz);

  // From sample `at` on the speaker sounds hz (0: silent). Changes are kept
  // in the order given; one that is due in the past is applied at once.
  // When kMaxPending changes wait, the last one waiting is replaced.
  void Schedule(int64_t at, uint16_t hz);

  // Appends count samples; the first is sample number position().
  void Render(float* out, int count);
  int64_t position() const { return position_; }
  int sample_rate() const { return sample_rate_; }
  int pending() const { return static_cast<int>(count_); }

 private:
  struct Change {
    int64_t at;
    uint16_t hz;
  };
  void Apply(uint16_t hz);

  int sample_rate_;
  float volume_;
  int64_t position_ = 0;

  // Band-limited one-period tables, one per octave band, lowest band first.
  static constexpr int kTableSize = 4096;
  static constexpr double kLowestHz = 16.0;
  std::vector<std::vector<float>> tables_;

  const float* table_ = nullptr;  // nullptr: silent
  double phase_ = 0.0;            // 0..1
  double step_ = 0.0;             // phase advance per sample
  float gain_ = 0.0f;             // follows target_gain_ smoothly
  float target_gain_ = 0.0f;

  Change pending_[kMaxPending];
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace bz
