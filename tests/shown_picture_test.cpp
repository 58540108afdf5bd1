// The picture a host shows: where the 4:3 picture goes in an output, how it
// is scaled, and which parts of it a change of display memory, the DAC or
// the pointer reaches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/shared/picture_scaler.h"
#include "host/shared/shown_picture.h"
#include "host/shared/video_out.h"

namespace bz {
namespace {

TEST(PictureScaler, ThePictureIsFourByThreeCentredOnBlack) {
  const struct {
    int w, h;
    Rect picture;
  } cases[] = {{960, 720, {0, 0, 960, 720}},     {1920, 1080, {240, 0, 1440, 1080}},
               {1000, 1000, {0, 125, 1000, 750}}, {320, 240, {0, 0, 320, 240}},
               {321, 240, {0, 0, 320, 240}},      {0, 100, {0, 0, 0, 0}}};
  for (auto c : cases) EXPECT_EQ(PictureRect(c.w, c.h), c.picture) << c.w << "x" << c.h;
}

// A picture of distinct colours, and its scaled output, with the output's
// pixels outside the picture left at a guard value.
struct Scaled {
  std::vector<uint32_t> picture = std::vector<uint32_t>(64000);
  std::vector<uint32_t> out;
  PictureScaler scaler;
  Scaled(int w, int h, PictureScaler::Fit fit = PictureScaler::kFourThree) {
    for (int i = 0; i < 64000; ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    scaler.Resize(w, h, fit);
    out.assign(static_cast<size_t>(w) * h, 0x12345678u);
    scaler.Scale(picture.data(), {0, 0, w, h}, out.data(), w);
  }
};

TEST(PictureScaler, EveryPixelKeepsAnAreaOfItsOwnColourAndRowsStayEven) {
  for (auto [w, h] : {std::pair{960, 720}, std::pair{1280, 960}, std::pair{1366, 768},
                      std::pair{1920, 1440}, std::pair{2560, 1600}}) {
    Scaled s(w, h);
    const Rect r = s.scaler.picture();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          ASSERT_EQ(s.out[y * w + x], 0x12345678u) << x << "," << y;
        }
      }
    }
    // The middle of each picture pixel is its colour, and each output pixel
    // is a mix of the picture pixels around its place, nothing else.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int ox = r.x + (2 * x + 1) * r.w / 640, oy = r.y + (2 * y + 1) * r.h / 400;
        ASSERT_EQ(s.out[oy * w + ox], s.picture[y * 320 + x]) << x << "," << y << " at " << w;
      }
    }
    // Rows of one picture row's own colour, counted down one column: no row
    // is taller than another by more than one output row.
    int fewest = h, most = 0;
    for (int y = 0; y < 200; ++y) {
      int n = 0;
      for (int oy = r.y; oy < r.y + r.h; ++oy) n += s.out[oy * w + r.x + 1] == s.picture[y * 320];
      fewest = std::min(fewest, n);
      most = std::max(most, n);
    }
    EXPECT_LE(most - fewest, 1) << w << "x" << h;
  }
}

// What Reach names is all a change can alter: a pixel changed alone alters
// the output only inside its reach, and scaling just that area gives what
// scaling all of it gives.
TEST(PictureScaler, AChangeReachesNoFurtherThanItsReach) {
  for (auto [w, h] : {std::pair{1000, 720}, std::pair{700, 500}, std::pair{1920, 1440}}) {
    Scaled s(w, h);
    for (auto [px, py] : {std::pair{0, 0}, std::pair{319, 199}, std::pair{150, 77}}) {
      std::vector<uint32_t> before = s.out;
      s.picture[py * 320 + px] ^= 0x00FFFFFFu;
      const Rect reach = s.scaler.Reach({px, py, 1, 1});
      s.scaler.Scale(s.picture.data(), reach, s.out.data(), w);
      std::vector<uint32_t> whole(s.out.size(), 0x12345678u);
      s.scaler.Scale(s.picture.data(), {0, 0, w, h}, whole.data(), w);
      ASSERT_EQ(s.out, whole) << px << "," << py << " at " << w;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool in = x >= reach.x && x < reach.x + reach.w && y >= reach.y && y < reach.y + reach.h;
          if (!in) {
            ASSERT_EQ(before[y * w + x], s.out[y * w + x]);
          }
        }
      }
    }
  }
}

// An output the picture fills (a page enlarges it to 4:3 itself): at the
// picture's own size it is the picture, pixel for pixel, and a change
// reaches its own pixels only.
TEST(PictureScaler, FilledAtItsOwnSizeThePictureIsCopied) {
  Scaled s(320, 200, PictureScaler::kFill);
  EXPECT_EQ(s.scaler.picture(), (Rect{0, 0, 320, 200}));
  EXPECT_EQ(s.out, s.picture);
  EXPECT_EQ(s.scaler.Reach({150, 77, 9, 9}), (Rect{150, 77, 9, 9}));
  Scaled stretched(640, 400, PictureScaler::kFill);
  EXPECT_EQ(stretched.scaler.picture(), (Rect{0, 0, 640, 400}));
  EXPECT_EQ(stretched.out[(2 * 77 + 1) * 640 + 2 * 150 + 1], stretched.picture[77 * 320 + 150]);
}

class ShownPictureTest : public ::testing::Test {
 protected:
  ShownPictureTest() {
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i % 64);
    for (int i = 0; i < 64000; ++i) vga[i] = static_cast<uint8_t>(i % 251);
    shown.Look(Screen());
    shown.Take(Screen());
  }
  ScreenState Screen() const { return {vga, dac, text_mode, pointer, px, py}; }
  std::vector<Rect> Changes() {
    shown.Look(Screen());
    std::vector<Rect> c = shown.changes();
    shown.Take(Screen());
    return c;
  }
  uint32_t Colour(int index) const {
    uint32_t argb[256];
    DacToArgb(dac, argb);
    return argb[index];
  }

  uint8_t vga[64000];
  uint8_t dac[768];
  bool text_mode = false, pointer = false;
  int px = 0, py = 0;
  ShownPicture shown;
};

TEST_F(ShownPictureTest, ChangesAreFoundWhereTheyAre) {
  EXPECT_EQ(Changes(), std::vector<Rect>{});
  // The glitter of a 9 x 9 cell and a line further down: two areas.
  for (int y = 50; y < 59; ++y) std::memset(vga + y * 320 + 100, 7, 9);
  vga[150 * 320 + 3] = 9;
  vga[150 * 320 + 300] = 9;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{100, 50, 9, 9}, {3, 150, 298, 1}}));
  EXPECT_EQ(shown.pixels()[55 * 320 + 104], Colour(7));
  EXPECT_EQ(shown.pixels()[150 * 320 + 300], Colour(9));

  // Many scattered changes are one rectangle around them.
  for (int y = 0; y < 200; y += 10) vga[y * 320 + y] ^= 1;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{0, 0, 191, 191}}));

  // A new palette or a mode switch changes all of it; the text screen is black.
  dac[5] ^= 1;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{0, 0, 320, 200}}));
  text_mode = true;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{0, 0, 320, 200}}));
  EXPECT_EQ(shown.pixels()[1234], 0xFF000000u);
  vga[0] ^= 1;
  EXPECT_EQ(Changes(), std::vector<Rect>{});
  text_mode = false;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{0, 0, 320, 200}}));
  EXPECT_EQ(shown.pixels()[0], Colour(vga[0]));
}

TEST_F(ShownPictureTest, ThePointerIsDrawnOverThePictureWhereverItGoes) {
  pointer = true;
  px = 310;
  py = 190;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{310, 190, 10, 10}}));
  EXPECT_EQ(shown.pixels()[190 * 320 + 310], 0xFF000000u);  // the tip is edge
  px = 100;
  py = 100;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{310, 190, 10, 10}, {100, 100, 16, 16}}));
  EXPECT_EQ(shown.pixels()[190 * 320 + 310], Colour(vga[190 * 320 + 310]));
  EXPECT_EQ(shown.pixels()[101 * 320 + 101], 0xFFFFFFFFu);  // the inside is white
  // The picture changes under the pointer: it stays drawn over the new one.
  vga[101 * 320 + 101] = 3;
  vga[120 * 320 + 101] = 3;
  Changes();
  EXPECT_EQ(shown.pixels()[101 * 320 + 101], 0xFFFFFFFFu);
  EXPECT_EQ(shown.pixels()[120 * 320 + 101], Colour(3));
  pointer = false;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{100, 100, 16, 16}}));
  EXPECT_EQ(shown.pixels()[101 * 320 + 101], Colour(3));
}

TEST_F(ShownPictureTest, RedAndBlueSwapForWindowsThatWantThemSo) {
  shown.SetSwapRedBlue(true);
  dac[3 * 7] = 63;  // entry 7: red
  dac[3 * 7 + 1] = 0;
  dac[3 * 7 + 2] = 0;
  vga[0] = 7;
  EXPECT_EQ(Changes(), (std::vector<Rect>{{0, 0, 320, 200}}));
  EXPECT_EQ(shown.pixels()[0], 0xFF0000FFu);
}

}  // namespace
}  // namespace bz
