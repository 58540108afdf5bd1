// The speaker's sound: the timer's frequencies, band-limited square waves
// that stay silent above hearing, and changes heard at their sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/speaker_synth.h"

namespace bz {
namespace {

constexpr int kRate = 48000;

std::vector<float> Render(SpeakerSynth& s, int count) {
  std::vector<float> out(count);
  s.Render(out.data(), count);
  return out;
}

// Amplitude of the component at hz in a stretch of sound (a plain DFT bin
// over whole periods of the stretch).
double Amplitude(const std::vector<float>& x, double hz) {
  double re = 0, im = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    double a = 2 * M_PI * hz * static_cast<double>(n) / kRate;
    re += x[n] * std::cos(a);
    im += x[n] * std::sin(a);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

double Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  double p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(double{x[i]}));
  return p;
}

TEST(SpeakerSynth, TheTimerDividesItsClockByAWholeNumber) {
  EXPECT_NEAR(SpeakerSynth::TimerFrequency(440), 1193181.0 / 2711, 1e-9);
  EXPECT_NEAR(SpeakerSynth::TimerFrequency(70), 1193181.0 / 17045, 1e-9);
  EXPECT_NEAR(SpeakerSynth::TimerFrequency(0xFFF6), 1193181.0 / 18, 1e-9);  // -10 as unsigned
  EXPECT_EQ(SpeakerSynth::TimerFrequency(0), 0.0);
}

TEST(SpeakerSynth, ASquareWaveHasItsOddHarmonicsAndNoAliases) {
  SpeakerSynth s(kRate, 1.0f);
  s.Schedule(0, 1000);  // the timer makes 1000.15 Hz
  Render(s, 4800);      // past the switching edge
  std::vector<float> x = Render(s, kRate);
  const double f = SpeakerSynth::TimerFrequency(1000);
  const double fundamental = Amplitude(x, f);
  EXPECT_NEAR(fundamental, 4 / M_PI, 0.02);
  EXPECT_NEAR(Amplitude(x, 3 * f) / fundamental, 1.0 / 3, 0.01);
  EXPECT_NEAR(Amplitude(x, 5 * f) / fundamental, 1.0 / 5, 0.01);
  EXPECT_LT(Amplitude(x, 2 * f), 0.01);  // no even harmonics

  // 7 kHz: its third harmonic (21 kHz) is above hearing, so the wave is the
  // fundamental alone; the fifth (35 kHz) must not fold back to 13 kHz.
  SpeakerSynth t(kRate, 1.0f);
  t.Schedule(0, 7000);
  Render(t, 4800);
  std::vector<float> y = Render(t, kRate);
  const double g = SpeakerSynth::TimerFrequency(7000);
  EXPECT_NEAR(Amplitude(y, g), 4 / M_PI, 0.02);
  EXPECT_LT(Amplitude(y, 3 * g), 0.005);
  EXPECT_LT(Amplitude(y, kRate - 5 * g), 0.005);
}

TEST(SpeakerSynth, TonesAboveHearingStaySilent) {
  for (uint16_t hz : {uint16_t{20500}, uint16_t{30000}, uint16_t{0xFFF6}, uint16_t{0xFF38}}) {
    SpeakerSynth s(kRate);
    s.Schedule(0, hz);
    EXPECT_EQ(Peak(Render(s, 4800)), 0.0) << hz;
  }
  // One above hearing while a tone sounds silences it, as the wave the
  // speaker made then was not heard either.
  SpeakerSynth s(kRate);
  s.Schedule(0, 440);
  s.Schedule(2400, 40000);
  std::vector<float> x = Render(s, 9600);
  EXPECT_GT(Peak(x, 0, 2400), 0.1);
  EXPECT_EQ(Peak(x, 4800), 0.0);
}

TEST(SpeakerSynth, ChangesAreHeardAtTheirSampleAndInTheirOrder) {
  SpeakerSynth s(kRate);
  s.Schedule(1000, 880);
  s.Schedule(1048, 0);    // one millisecond later
  s.Schedule(1000, 440);  // made later, so it comes after the silence
  s.Schedule(2000, 0);
  std::vector<float> x = Render(s, 4000);
  EXPECT_EQ(Peak(x, 0, 1000), 0.0);
  EXPECT_GT(Peak(x, 1000, 1048), 0.05);
  EXPECT_GT(Peak(x, 1100, 2000), 0.1);  // the 440 Hz tone from sample 1048 on
  EXPECT_EQ(Peak(x, 3000), 0.0);
  EXPECT_EQ(s.position(), 4000);
  EXPECT_EQ(s.pending(), 0);

  // A change that is due already is applied at once.
  s.Schedule(10, 440);
  EXPECT_GT(Peak(Render(s, 480)), 0.05);
}

TEST(SpeakerSynth, AFullQueueKeepsTheLastChange) {
  SpeakerSynth s(kRate);
  for (int i = 0; i < SpeakerSynth::kMaxPending + 10; ++i) s.Schedule(100 + i, i % 2 ? 0 : 500);
  s.Schedule(200, 0);  // the speaker must end silent
  EXPECT_EQ(s.pending(), SpeakerSynth::kMaxPending);
  std::vector<float> x = Render(s, 4800);
  EXPECT_EQ(Peak(x, 3000), 0.0);
}

}  // namespace
}  // namespace bz
