// The palette file and the fades: component order, short files, the exact
// step values, the end values and remainders, and the waits.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/cycle.h"
#include "gfx/graphics.h"
#include "gfx/palette.h"
#include "program/reset.h"
#include "support/headless_host.h"

namespace bz {
namespace {

using Dac = std::array<uint8_t, 768>;

// The headless host, also keeping every table uploaded to the DAC.
class RecordingHost : public HeadlessHost {
 public:
  void SetDacBlock(int first, int count, const uint8_t* table) override {
    HeadlessHost::SetDacBlock(first, count, table);
    Dac d;
    std::copy(dac, dac + 768, d.begin());
    uploads.push_back(d);
  }
  std::vector<Dac> uploads;
};

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHost(&h);
    ResetAllState();
  }
  void TearDown() override { SetHost(nullptr); }
  RecordingHost h;
};

TEST_F(PaletteTest, FileEntriesAreGreenBlueRed) {
  std::vector<uint8_t> file(768, 0);
  file[0] = 10, file[1] = 20, file[2] = 30;
  file[765] = 1, file[766] = 2, file[767] = 63;
  h.PutFile("BLOKZAP.PAL", file);
  LoadPalette();
  EXPECT_EQ(gfx.palette[0], 30);  // red
  EXPECT_EQ(gfx.palette[1], 10);  // green
  EXPECT_EQ(gfx.palette[2], 20);  // blue
  EXPECT_EQ(gfx.palette[765], 63);
  EXPECT_EQ(gfx.palette[766], 1);
  EXPECT_EQ(gfx.palette[767], 2);
  ASSERT_EQ(h.uploads.size(), 1u);
  EXPECT_TRUE(std::equal(gfx.palette, gfx.palette + 768, h.uploads[0].begin()));
}

TEST_F(PaletteTest, ComponentsPastTheEndOfAShortFileAre255) {
  h.PutFile("BLOKZAP.PAL", {7, 8, 9, 99, 5});  // the second entry is cut short
  LoadPalette();
  EXPECT_EQ(gfx.palette[0], 9);
  EXPECT_EQ(gfx.palette[3], 255);  // red: the third byte of entry 1 is missing
  EXPECT_EQ(gfx.palette[4], 99);
  EXPECT_EQ(gfx.palette[5], 5);
  EXPECT_EQ(gfx.palette[767], 255);
  EXPECT_EQ(h.dac[767], 255);  // sent unmasked
}

TEST_F(PaletteTest, AMissingFileIsFatalBeforeAnythingChanges) {
  gfx.palette[0] = 17;
  try {
    LoadPalette();
    FAIL() << "no fatal exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nReading file BLOKZAP.PAL\nProgram aborted");
  EXPECT_EQ(gfx.palette[0], 17);
  EXPECT_TRUE(h.uploads.empty());
}

TEST_F(PaletteTest, FadeInClimbsByFourThenOneAndStopsShortOfSomeTargets) {
  for (int t = 0; t < 64; ++t) gfx.palette[t] = static_cast<uint8_t>(t);
  gfx.palette[64] = 255;  // from a short file
  FadeIn(0);
  ASSERT_EQ(h.uploads.size(), 17u);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(h.uploads[0][i], 0) << "first upload is black";
  // The component of target 63, step by step.
  for (int s = 1; s <= 15; ++s) EXPECT_EQ(h.uploads[s][63], 4 * s) << "step " << s;
  EXPECT_EQ(h.uploads[16][63], 61);
  for (int t = 0; t < 64; ++t) {
    int want = t;
    if (t == 56) want = 55;
    if (t == 59 || t == 60) want = 58;
    if (t == 62 || t == 63) want = 61;
    EXPECT_EQ(gfx.palette[t], want) << "target " << t;
    EXPECT_EQ(h.dac[t], want) << "target " << t;
  }
  EXPECT_EQ(gfx.palette[64], 64);
  EXPECT_EQ(gfx.palette[100], 0);  // 0 stays 0
  // Targets up to 4 climb by 1 from the start; 5 takes one step of 4.
  EXPECT_EQ(h.uploads[1][3], 1);
  EXPECT_EQ(h.uploads[1][4], 1);
  EXPECT_EQ(h.uploads[4][4], 4);
  EXPECT_EQ(h.uploads[1][5], 4);
  EXPECT_EQ(h.uploads[2][5], 5);
}

TEST_F(PaletteTest, FadeOutLeavesItsRemaindersOnScreenAndThePaletteWhole) {
  for (int t = 0; t < 64; ++t) gfx.palette[t] = static_cast<uint8_t>(t);
  Dac before;
  std::copy(gfx.palette, gfx.palette + 768, before.begin());
  FadeOut(0);
  ASSERT_EQ(h.uploads.size(), 16u);
  EXPECT_EQ(h.uploads[0][63], 59);  // starts from the palette, 4 below full
  EXPECT_EQ(h.uploads[0][3], 2);
  for (int t = 0; t < 64; ++t) {
    int want = 0;
    if (t == 56 || t == 59 || t == 62) want = 1;
    if (t == 60 || t == 63) want = 2;
    EXPECT_EQ(h.dac[t], want) << "start " << t;
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), gfx.palette));
  // Called again while dark, it shows the palette only 4 below full first.
  FadeOut(0);
  EXPECT_EQ(h.uploads[16][40], 36);
}

TEST_F(PaletteTest, AfterTheFirstFadeInAFadePairReturnsToTheSameColours) {
  for (int i = 0; i < 768; ++i) gfx.palette[i] = static_cast<uint8_t>(i % 64);
  FadeIn(0);
  Dac shown;
  std::copy(h.dac, h.dac + 768, shown.begin());
  FadeOut(0);
  FadeIn(0);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), h.dac));
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), gfx.palette));
}

TEST_F(PaletteTest, EachStepWaitsAQuarterOfTheDelay) {
  struct Case {
    int16_t delay;
    uint32_t ms;
  };
  for (Case c : {Case{0, 0}, Case{3, 0}, Case{30, 7 * 16}, Case{-8, 0}}) {
    uint32_t start = h.Ms();
    FadeIn(c.delay);
    EXPECT_EQ(h.Ms() - start, c.ms) << "FadeIn(" << c.delay << ")";
    start = h.Ms();
    FadeOut(c.delay);
    EXPECT_EQ(h.Ms() - start, c.ms) << "FadeOut(" << c.delay << ")";
  }
}

TEST_F(PaletteTest, FadesTakeNoMemory) {
  h.FailAllocation(0, true);
  gfx.palette[0] = 40;
  FadeOut(0);
  FadeIn(0);
  EXPECT_EQ(gfx.palette[0], 40);
  EXPECT_EQ(h.live_allocations(), 0u);
}

}  // namespace
}  // namespace bz
