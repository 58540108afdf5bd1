// The PC speaker as sound samples: the 8253 timer divides its 1,193,181 Hz
// clock by 1,193,181 / hz and drives the speaker with a square wave. The
// wave is made band-limited (from tables of odd harmonics, one table per
// octave), so a tone whose fundamental lies above hearing stays silent
// instead of folding back as an audible alias. The speaker in its case then
// shapes it: a gentle high-pass near 100 Hz (no tone carries a steady
// offset) and a low-pass near 5 kHz (high harmonics roll off).
//
// Every change carries the sample at which it is heard, so changes a
// millisecond apart keep their order and spacing. Changes closer together
// than kMergeSamples are one change: the program sweeps through several
// tones in a few microseconds at times, which the speaker never had the time
// to sound, and only the last of them is heard. Starting and stopping are
// short fades, a change of pitch keeps the wave's phase, and a change of
// table is cross-faded, so no change clicks.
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
  // The speaker in its case.
  static constexpr double kHighPassHz = 100.0;
  static constexpr double kLowPassHz = 5000.0;
  static constexpr int kMaxPending = 1024;

  explicit SpeakerSynth(int sample_rate, float volume = 0.2f);

  // The frequency the timer really makes for a requested hz (above 18).
  static double TimerFrequency(uint16_t hz);
  // Whether hz is heard: a fundamental between 0 and the hearing limit.
  bool Audible(uint16_t hz) const;

  // From sample `at` on the speaker sounds hz (0: silent). Changes are kept
  // in the order given; one that is due in the past is applied at once.
  // When kMaxPending changes wait, the last one waiting is replaced.
  void Schedule(int64_t at, uint16_t hz);

  // Appends count samples; the first is sample number position().
  void Render(float* out, int count);
  int64_t position() const { return position_; }
  int sample_rate() const { return sample_rate_; }
  int pending() const { return static_cast<int>(count_); }
  // Changes closer together than this many samples are merged.
  int merge_samples() const { return merge_samples_; }

 private:
  struct Change {
    int64_t at;
    uint16_t hz;
  };
  void Apply(uint16_t hz);
  float Wave(const float* table, double phase) const;

  int sample_rate_;
  float volume_;
  int64_t position_ = 0;
  int merge_samples_;
  double limit_hz_;

  // Band-limited one-period tables, one per octave band, lowest band first.
  static constexpr int kTableSize = 4096;
  static constexpr double kLowestHz = 16.0;
  std::vector<std::vector<float>> tables_;

  // The wave: its table, phase (0..1) and phase step per sample. While a
  // new table fades in, the old wave fades out at its own pitch.
  const float* table_ = nullptr;  // nullptr: silent
  double phase_ = 0.0;
  double step_ = 0.0;
  const float* old_table_ = nullptr;
  double old_phase_ = 0.0;
  double old_step_ = 0.0;
  float cross_ = 0.0f;       // weight of old_table_, falling to 0
  float cross_step_ = 0.0f;  // per sample
  // The gate: rises to 1 when a tone starts, falls to 0 when it stops.
  float gate_ = 0.0f;
  float gate_target_ = 0.0f;
  float gate_step_ = 0.0f;  // per sample

  // The speaker: a one-pole high-pass, then a one-pole low-pass.
  float hp_coeff_ = 0.0f, lp_coeff_ = 0.0f;
  float hp_in_ = 0.0f, hp_out_ = 0.0f, lp_out_ = 0.0f;

  Change pending_[kMaxPending];
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace bz
