// The speaker's sound: the timer's frequencies, band-limited square waves
// that stay silent above hearing, and changes heard at their sample.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "host/shared/speaker_synth.h"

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

// The response of the speaker's two filters at hz, as the synth makes them
// (one-pole high-pass and low-pass at the sample rate).
double SpeakerResponse(double hz) {
  const double w = 2 * M_PI * hz / kRate, dt = 1.0 / kRate;
  const double hp_rc = 1 / (2 * M_PI * SpeakerSynth::kHighPassHz);
  const double lp_rc = 1 / (2 * M_PI * SpeakerSynth::kLowPassHz);
  const double a = hp_rc / (hp_rc + dt), b = dt / (lp_rc + dt);
  const std::complex<double> z = std::polar(1.0, -w);
  return std::abs(a * (1.0 - z) / (1.0 - a * z)) * std::abs(b / (1.0 - (1 - b) * z));
}

TEST(SpeakerSynth, ASquareWaveThroughTheSpeakerLosesItsHighHarmonicsAndHasNoAliases) {
  SpeakerSynth s(kRate, 1.0f);
  s.Schedule(0, 1000);  // the timer makes 1000.15 Hz
  Render(s, 4800);      // past the start
  std::vector<float> x = Render(s, kRate);
  const double f = SpeakerSynth::TimerFrequency(1000);
  const double fundamental = Amplitude(x, f);
  EXPECT_NEAR(fundamental, 4 / M_PI * SpeakerResponse(f), 0.02);
  // The odd harmonics of a square, each k times weaker, then shaped by the
  // cone: the 19th stands well below 1/19 of the fundamental.
  for (int k : {3, 5, 9, 19}) {
    EXPECT_NEAR(Amplitude(x, k * f) / fundamental,
                SpeakerResponse(k * f) / SpeakerResponse(f) / k, 0.005) << k;
  }
  EXPECT_LT(Amplitude(x, 19 * f) / fundamental, 0.5 / 19);
  EXPECT_LT(Amplitude(x, 2 * f), 0.01);  // no even harmonics

  // 7 kHz: its third harmonic (21 kHz) is above hearing, so the wave is the
  // fundamental alone; the fifth (35 kHz) must not fold back to 13 kHz.
  SpeakerSynth t(kRate, 1.0f);
  t.Schedule(0, 7000);
  Render(t, 4800);
  std::vector<float> y = Render(t, kRate);
  const double g = SpeakerSynth::TimerFrequency(7000);
  EXPECT_NEAR(Amplitude(y, g), 4 / M_PI * SpeakerResponse(g), 0.02);
  EXPECT_LT(Amplitude(y, 3 * g), 0.005);
  EXPECT_LT(Amplitude(y, kRate - 5 * g), 0.005);
}

// The landing tone: 70 Hz for 30 ms. Its square wave alone would carry an
// offset of 7% over the burst; the speaker passes no steady offset.
TEST(SpeakerSynth, NoToneCarriesAnOffset) {
  SpeakerSynth s(kRate, 1.0f);
  s.Schedule(0, 70);
  s.Schedule(30 * kRate / 1000, 0);
  std::vector<float> x = Render(s, 30 * kRate / 1000);
  double sum = 0;
  for (float v : x) sum += v;
  EXPECT_LT(std::fabs(sum / static_cast<double>(x.size())), 0.02 * Peak(x));
  // A long low tone sags instead of holding its flat tops.
  SpeakerSynth t(kRate, 1.0f);
  t.Schedule(0, 40);
  std::vector<float> y = Render(t, kRate / 2);
  sum = 0;
  for (float v : y) sum += v;
  EXPECT_LT(std::fabs(sum / static_cast<double>(y.size())), 0.01 * Peak(y));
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

// The zone fill and the row flash sweep the speaker through several tones
// within microseconds and end on one far above hearing: the speaker never
// had the time to sound those, so the burst ends the tone that sounds just as
// silencing it would, with no ping at the pitch of a tone in the burst.
TEST(SpeakerSynth, ABurstOfChangesIsHeardAsItsLastChange) {
  const int change = kRate / 10 + 300;  // on a flat top of the 40 Hz wave
  SpeakerSynth burst(kRate, 1.0f), plain(kRate, 1.0f);
  burst.Schedule(0, 40);
  plain.Schedule(0, 40);
  for (int hz = 50; hz <= 750; hz += 50) burst.Schedule(change, static_cast<uint16_t>(hz));
  burst.Schedule(change, 63536);  // 1000 - 320 * 6 as the speaker gets it
  plain.Schedule(change, 0);
  const std::vector<float> x = Render(burst, change + kRate / 10);
  EXPECT_EQ(x, Render(plain, change + kRate / 10));
  EXPECT_EQ(Peak(x, change + 4800), 0.0);  // and the speaker is still

  // From silence to a tone and back within a sample: no tick at all.
  SpeakerSynth t(kRate, 1.0f);
  t.Schedule(100, 750);
  t.Schedule(101, 0);
  EXPECT_EQ(Peak(Render(t, 4800)), 0.0);
}

// A click is a jump the tones themselves never make: at a change the sound
// stays within the level of the steady tones and moves from one sample to
// the next hardly faster than they do.
TEST(SpeakerSynth, ChangesDoNotClick) {
  auto steepest = [](const std::vector<float>& x, size_t from, size_t to) {
    double d = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
      d = std::max(d, double{std::fabs(x[i] - x[i - 1])});
    }
    return d;
  };
  const struct {
    uint16_t from, to;
  } cases[] = {{0, 1000}, {1000, 0},  {500, 2000}, {2000, 500}, {40, 63536},
               {3000, 13000}, {13000, 3000}, {70, 0}, {0, 70}, {440, 40000}, {750, 760}};
  for (auto c : cases) {
    SpeakerSynth s(kRate, 1.0f);
    const int change = 9600 + 17;  // in the middle of a period
    s.Schedule(0, c.from);
    s.Schedule(change, c.to);
    std::vector<float> x = Render(s, change + 9600);
    const size_t settled = change + 4800;
    const double level = std::max(Peak(x, 4800, change), Peak(x, settled));
    const double slope = std::max(steepest(x, 4800, change), steepest(x, settled, x.size()));
    EXPECT_LE(Peak(x, change, settled), 1.1 * level) << c.from << " -> " << c.to;
    EXPECT_LE(steepest(x, change, settled), 1.25 * slope) << c.from << " -> " << c.to;
  }
}

TEST(SpeakerSynth, SilenceIsExactZero) {
  SpeakerSynth s(kRate);
  s.Schedule(0, 70);
  s.Schedule(1440, 0);
  std::vector<float> x = Render(s, kRate);
  EXPECT_GT(Peak(x, 0, 1440), 0.1);
  size_t last = 0;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) last = i;
  EXPECT_LT(last, 1440u + kRate / 10);  // still within a tenth of a second
}

TEST(SpeakerSynth, AFullQueueKeepsTheLastChange) {
  SpeakerSynth s(kRate);
  const int gap = s.merge_samples();  // changes any closer are one
  for (int i = 0; i < SpeakerSynth::kMaxPending + 10; ++i) s.Schedule(100 + gap * i, i % 2 ? 0 : 500);
  s.Schedule(0, 0);  // the speaker must end silent
  EXPECT_EQ(s.pending(), SpeakerSynth::kMaxPending);
  std::vector<float> x = Render(s, 100 + gap * SpeakerSynth::kMaxPending + 2 * 4800);
  EXPECT_EQ(Peak(x, x.size() - 4800), 0.0);
}

}  // namespace
}  // namespace bz
