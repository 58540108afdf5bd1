#include "host/shared/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace bz {

namespace {
constexpr double kPi = 3.14159265358979323846;
// The length of the fade of a start or a stop, and of a change of table.
constexpr double kGateSeconds = 0.0005;
constexpr double kCrossSeconds = 0.001;
// Changes closer together than this are one.
constexpr double kMergeSeconds = 0.00025;
// Below this the speaker is still: the sound is exact silence.
constexpr float kStill = 1e-6f;
}  // namespace

SpeakerSynth::SpeakerSynth(int sample_rate, float volume)
    : sample_rate_(sample_rate > 0 ? sample_rate : 48000),
      volume_(volume),
      merge_samples_(std::max(1, static_cast<int>(kMergeSeconds * sample_rate_))),
      limit_hz_(std::min(kHearingLimitHz, 0.45 * sample_rate_)) {
  // Band j holds the tones from 16 * 2^j Hz up to twice that. Its table has
  // the odd partials that stay below the limit even for the band's highest
  // tone, and at least the fundamental.
  std::vector<double> sine(kTableSize);
  for (int i = 0; i < kTableSize; ++i) sine[i] = std::sin(2 * kPi * i / kTableSize);
  for (double bottom = kLowestHz; bottom < limit_hz_; bottom *= 2) {
    const double top = bottom * 2;
    std::vector<double> sum(kTableSize);
    for (int k = 1; k == 1 || k * top <= limit_hz_; k += 2) {
      for (int i = 0; i < kTableSize; ++i) sum[i] += sine[(k * i) % kTableSize] / k;
    }
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) table[i] = static_cast<float>(4.0 / kPi * sum[i]);
    tables_.push_back(std::move(table));
  }
  const double dt = 1.0 / sample_rate_;
  const double hp_rc = 1.0 / (2 * kPi * kHighPassHz);
  const double lp_rc = 1.0 / (2 * kPi * kLowPassHz);
  hp_coeff_ = static_cast<float>(hp_rc / (hp_rc + dt));
  lp_coeff_ = static_cast<float>(dt / (lp_rc + dt));
  gate_step_ = static_cast<float>(1.0 / std::max(1.0, kGateSeconds * sample_rate_));
  cross_step_ = static_cast<float>(1.0 / std::max(1.0, kCrossSeconds * sample_rate_));
}

double SpeakerSynth::TimerFrequency(uint16_t hz) {
  if (hz == 0) return 0.0;
  uint32_t divisor = kTimerClock / hz;
  return static_cast<double>(kTimerClock) / divisor;
}

bool SpeakerSynth::Audible(uint16_t hz) const {
  const double f = TimerFrequency(hz);
  return f > 0.0 && f <= limit_hz_ && !tables_.empty();
}

void SpeakerSynth::Schedule(int64_t at, uint16_t hz) {
  if (count_ > 0) {
    Change& last = pending_[(head_ + count_ - 1) % kMaxPending];
    // Keep the order in which the changes were made.
    if (at < last.at) at = last.at;
    // Changes too close together for the speaker to sound the first: the
    // last one is what is heard, from the time of the first.
    if (at - last.at < merge_samples_) {
      last.hz = hz;
      return;
    }
  }
  if (count_ == kMaxPending) {
    pending_[(head_ + count_ - 1) % kMaxPending] = {at, hz};
    return;
  }
  pending_[(head_ + count_) % kMaxPending] = {at, hz};
  ++count_;
}

void SpeakerSynth::Apply(uint16_t hz) {
  if (!Audible(hz)) {
    // The tone that sounds fades out at its own pitch.
    gate_target_ = 0.0f;
    return;
  }
  const double f = TimerFrequency(hz);
  int band = static_cast<int>(std::floor(std::log2(f / kLowestHz)));
  band = std::clamp(band, 0, static_cast<int>(tables_.size()) - 1);
  const float* table = tables_[band].data();
  if (table_ == nullptr || gate_ == 0.0f) {
    // From silence: the wave starts at its zero crossing and fades in.
    phase_ = 0.0;
    cross_ = 0.0f;
    old_table_ = nullptr;
  } else if (table != table_) {
    // Another octave band, whose partials differ: the old wave goes on at
    // its pitch and fades out while the new one, from the same phase, fades
    // in. (Within a band the pitch just changes: the wave stays whole.)
    old_table_ = table_;
    old_phase_ = phase_;
    old_step_ = step_;
    cross_ = 1.0f;
  }
  table_ = table;
  step_ = f / sample_rate_;
  gate_target_ = 1.0f;
}

float SpeakerSynth::Wave(const float* table, double phase) const {
  const double pos = phase * kTableSize;
  const int i = static_cast<int>(pos);
  const float frac = static_cast<float>(pos - i);
  const float a = table[i & (kTableSize - 1)];
  const float b = table[(i + 1) & (kTableSize - 1)];
  return a + (b - a) * frac;
}

void SpeakerSynth::Render(float* out, int count) {
  for (int n = 0; n < count; ++n) {
    while (count_ > 0 && pending_[head_].at <= position_) {
      Apply(pending_[head_].hz);
      head_ = (head_ + 1) % kMaxPending;
      --count_;
    }
    float x = 0.0f;
    if (table_ != nullptr) {
      // The gate moves along a straight line; its corners are smoothed.
      if (gate_ < gate_target_) gate_ = std::min(gate_ + gate_step_, gate_target_);
      if (gate_ > gate_target_) gate_ = std::max(gate_ - gate_step_, gate_target_);
      const float g = gate_ * gate_ * (3.0f - 2.0f * gate_);
      float wave = Wave(table_, phase_);
      if (cross_ > 0.0f && old_table_ != nullptr) {
        wave += (Wave(old_table_, old_phase_) - wave) * cross_;
        cross_ = std::max(0.0f, cross_ - cross_step_);
        old_phase_ += old_step_;
        if (old_phase_ >= 1.0) old_phase_ -= std::floor(old_phase_);
      }
      x = wave * g * volume_;
      phase_ += step_;
      if (phase_ >= 1.0) phase_ -= std::floor(phase_);
      if (gate_ == 0.0f) {
        table_ = old_table_ = nullptr;  // the wave has stopped
        cross_ = 0.0f;
      }
    }
    // The cone: high-pass, then low-pass.
    hp_out_ = hp_coeff_ * (hp_out_ + x - hp_in_);
    hp_in_ = x;
    lp_out_ += lp_coeff_ * (hp_out_ - lp_out_);
    if (table_ == nullptr && std::fabs(hp_out_) < kStill && std::fabs(lp_out_) < kStill) {
      hp_in_ = hp_out_ = lp_out_ = 0.0f;  // at rest: exact silence, no denormals
    }
    out[n] = lp_out_;
    ++position_;
  }
}

}  // namespace bz
