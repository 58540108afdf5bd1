// The golden-screen check itself, and the game backdrop as a golden screen
// (on a palette and title strokes made here, so that only the drawing code
// can change it).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "gfx/backdrop.h"
#include "gfx/graphics.h"
#include "gfx/primitives.h"
#include "platform/dos.h"
#include "support/fixture.h"
#include "support/golden.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

class GoldenTest : public GameTest {};

TEST_F(GoldenTest, WritesAMissingReferenceAndTheActualScreenOnAMismatch) {
  fs::path dir = fs::temp_directory_path() / ("blokzap_golden_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (int i = 0; i < 768; ++i) h.dac[i] = static_cast<uint8_t>(i % 64);
  for (int i = 0; i < 64000; ++i) h.screen[i] = static_cast<uint8_t>(i / 250);

  EXPECT_FALSE(MatchesGolden(h, "probe", dir.string()));  // no reference yet
  EXPECT_TRUE(fs::exists(dir / "probe.png"));
  EXPECT_TRUE(MatchesGolden(h, "probe", dir.string()));
  EXPECT_FALSE(fs::exists(dir / "probe.actual.png"));

  uint8_t was = h.screen[5 * 320 + 7];
  h.screen[5 * 320 + 7] = 255;
  auto result = MatchesGolden(h, "probe", dir.string());
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("1 pixels differ"), std::string::npos)
      << result.message();
  EXPECT_NE(std::string(result.message()).find("(7, 5)"), std::string::npos) << result.message();
  EXPECT_TRUE(fs::exists(dir / "probe.actual.png"));

  h.screen[5 * 320 + 7] = was;  // back as it was: the stale actual screen goes
  EXPECT_TRUE(MatchesGolden(h, "probe", dir.string()));
  EXPECT_FALSE(fs::exists(dir / "probe.actual.png"));
  fs::remove_all(dir);
}

// A palette with the ramps the backdrop uses, each in its own hue.
void MakePalette() {
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = gfx.palette + 3 * i;
    int g = i / 4;
    e[0] = e[1] = e[2] = static_cast<uint8_t>(g);
    auto set = [&](int r, int gr, int b) {
      e[0] = static_cast<uint8_t>(r), e[1] = static_cast<uint8_t>(gr), e[2] = static_cast<uint8_t>(b);
    };
    if (i == 0) set(0, 0, 0);
    if (i == 8) set(12, 12, 16);
    if (i == 32) set(40, 40, 40);
    if (i == 33) set(63, 63, 63);
    if (i >= 37 && i <= 55) set(0, 10 + (i - 37), 25 + 2 * (i - 37));
    if (i >= 56 && i <= 60) set(63, 20 + 8 * (i - 56), 0);
    if (i >= 61 && i <= 79) set(5 + 2 * (i - 61), 20 + 2 * (i - 61), 5);
    if (i >= 152 && i <= 156) set(63, 50 - 8 * (i - 152), 0);
    if (i >= 176 && i <= 199) set(20 + (i - 176), 4 + (i - 176), 30 + (i - 176));
    if (i >= 224 && i <= 228) set(0, 60 - 8 * (i - 224), 60 - 8 * (i - 224));
  }
  SetDacBlock(0, 256, gfx.palette);
}

void AppendStroke(std::vector<uint8_t>& b, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                  uint16_t style) {
  for (uint16_t w : {static_cast<uint16_t>(x1), static_cast<uint16_t>(y1),
                     static_cast<uint16_t>(x2), static_cast<uint16_t>(y2), style}) {
    b.push_back(static_cast<uint8_t>(w));
    b.push_back(static_cast<uint8_t>(w >> 8));
  }
}

TEST_F(GoldenTest, GameBackdrop) {
  InitGraphics();
  MakePalette();
  // A "B" in each of the four stroke styles and an underline, replayed by
  // the backdrop 110 columns left and 50 rows up: top left, over the lines.
  std::vector<uint8_t> sqc;
  const uint16_t styles[4] = {4, 44, 54, 184};
  for (int s = 0; s < 4; ++s) {
    int16_t ox = static_cast<int16_t>(120 + 22 * s), oy = 75;
    uint16_t st = styles[s];
    AppendStroke(sqc, ox, oy, ox, oy + 20, st);             // B
    AppendStroke(sqc, ox, oy, ox + 8, oy + 3, st);
    AppendStroke(sqc, ox + 8, oy + 3, ox, oy + 10, st);
    AppendStroke(sqc, ox, oy + 10, ox + 9, oy + 15, st);
    AppendStroke(sqc, ox + 9, oy + 15, ox, oy + 20, st);
  }
  AppendStroke(sqc, 120, 100, 210, 100, 184);
  AppendStroke(sqc, 0, 0, 10, 10, 99);  // no such style
  h.PutFile("TITLE.SQC", sqc);
  // An apple: a disc of ramp 176.., with a colour-0 (see-through) outside.
  std::vector<uint8_t> apple(51 * 61, 0);
  for (int r = 0; r < 61; ++r)
    for (int c = 0; c < 51; ++c) {
      int dx = c - 25, dy = r - 33;
      if (dx * dx + dy * dy <= 24 * 24) apple[r * 51 + c] = static_cast<uint8_t>(176 + (r * 23) / 60);
      if (c >= 24 && c <= 26 && r < 10) apple[r * 51 + c] = 61;
    }
  gfx.applepic = Picture{apple.data(), static_cast<uint32_t>(apple.size())};
  h.SeedRandom(12345);

  DrawBackdrop();
  EXPECT_TRUE(MatchesGolden(h, "gfx_backdrop"));
}

}  // namespace
}  // namespace bz
