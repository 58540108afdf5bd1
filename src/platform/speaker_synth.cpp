#include "platform/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace bz {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

SpeakerSynth::SpeakerSynth(int sample_rate, float volume)
    : sample_rate_(sample_rate > 0 ? sample_rate : 48000), volume_(volume) {
  // Band j holds the tones from 16 * 2^j Hz up to twice that. Its table has
  // the odd partials that stay below the limit even for the band's highest
  // tone, and at least the fundamental.
  const double limit = std::min(kHearingLimitHz, 0.45 * sample_rate_);
  std::vector<double> sine(kTableSize);
  for (int i = 0; i < kTableSize; ++i) sine[i] = std::sin(2 * kPi * i / kTableSize);
  for (double bottom = kLowestHz; bottom < limit; bottom *= 2) {
    const double top = bottom * 2;
    std::vector<double> sum(kTableSize);
    for (int k = 1; k == 1 || k * top <= limit; k += 2) {
      for (int i = 0; i < kTableSize; ++i) sum[i] += sine[(k * i) % kTableSize] / k;
    }
    std::vector<float> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) table[i] = static_cast<float>(4.0 / kPi * sum[i]);
    tables_.push_back(std::move(table));
  }
}

double SpeakerSynth::TimerFrequency(uint16_t hz) {
  if (hz == 0) return 0.0;
  uint32_t divisor = kTimerClock / hz;
  return static_cast<double>(kTimerClock) / divisor;
}

void SpeakerSynth::Schedule(int64_t at, uint16_t hz) {
  if (count_ > 0) {
    // Keep the order in which the changes were made.
    const Change& last = pending_[(head_ + count_ - 1) % kMaxPending];
    if (at < last.at) at = last.at;
  }
  if (count_ == kMaxPending) {
    pending_[(head_ + count_ - 1) % kMaxPending] = {at, hz};
    return;
  }
  pending_[(head_ + count_) % kMaxPending] = {at, hz};
  ++count_;
}

void SpeakerSynth::Apply(uint16_t hz) {
  const double f = TimerFrequency(hz);
  const double limit = std::min(kHearingLimitHz, 0.45 * sample_rate_);
  if (f <= 0.0 || f > limit || tables_.empty()) {
    target_gain_ = 0.0f;
    return;
  }
  int band = static_cast<int>(std::floor(std::log2(f / kLowestHz)));
  band = std::clamp(band, 0, static_cast<int>(tables_.size()) - 1);
  table_ = tables_[band].data();
  step_ = f / sample_rate_;
  target_gain_ = 1.0f;
}

void SpeakerSynth::Render(float* out, int count) {
  // The speaker cone cannot jump: edges of the gate take about half a
  // millisecond, which keeps switching clicks out of the band-limited sound.
  const float smooth = static_cast<float>(1.0 - std::exp(-1.0 / (sample_rate_ * 0.0005)));
  for (int n = 0; n < count; ++n) {
    while (count_ > 0 && pending_[head_].at <= position_) {
      Apply(pending_[head_].hz);
      head_ = (head_ + 1) % kMaxPending;
      --count_;
    }
    float value = 0.0f;
    gain_ += (target_gain_ - gain_) * smooth;
    if (table_ != nullptr) {
      double pos = phase_ * kTableSize;
      int i = static_cast<int>(pos);
      float frac = static_cast<float>(pos - i);
      float a = table_[i % kTableSize];
      float b = table_[(i + 1) % kTableSize];
      value = (a + (b - a) * frac) * gain_ * volume_;
      phase_ += step_;
      if (phase_ >= 1.0) phase_ -= std::floor(phase_);
      if (target_gain_ == 0.0f && gain_ < 1e-4f) {
        table_ = nullptr;
        gain_ = 0.0f;
      }
    }
    out[n] = value;
    ++position_;
  }
}

}  // namespace bz
