// What the window shows: DAC colours in 8 bits and the driver's pointer laid
// over the picture.
#include <gtest/gtest.h>

#include <vector>

#include "host/shared/video_out.h"
#include "platform/platform.h"

namespace bz {
namespace {

TEST(VideoOut, DacComponentsAreScaledRoundedAndClamped) {
  const struct {
    uint8_t dac, shown;
  } cases[] = {{0, 0}, {1, 4}, {2, 8}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {64, 255},
               {255, 255}};
  for (auto c : cases) EXPECT_EQ(DacComponentTo8Bit(c.dac), c.shown) << int{c.dac};
}

TEST(VideoOut, FramesGoThroughThePaletteInRedGreenBlueOrder) {
  uint8_t dac[768] = {};
  dac[3 * 7 + 0] = 63;  // entry 7: red 63, green 32, blue 1
  dac[3 * 7 + 1] = 32;
  dac[3 * 7 + 2] = 1;
  uint32_t argb[256];
  DacToArgb(dac, argb);
  EXPECT_EQ(argb[7], 0xFFFF8204u);
  EXPECT_EQ(argb[0], 0xFF000000u);

  std::vector<uint8_t> vga(Host::kScreenBytes, 0);
  vga[199 * 320 + 319] = 7;
  std::vector<uint32_t> frame(Host::kScreenBytes);
  ConvertFrame(vga.data(), argb, frame.data());
  EXPECT_EQ(frame[199 * 320 + 319], 0xFFFF8204u);
  EXPECT_EQ(frame[0], 0xFF000000u);
}

TEST(VideoOut, ThePointerIsAnArrowClippedToThePicture) {
  const uint32_t grey = 0xFF808080u;
  const uint32_t guard = 0x12345678u;
  std::vector<uint32_t> frame(Host::kScreenBytes + 2 * 320, guard);
  uint32_t* picture = frame.data() + 320;
  std::fill(picture, picture + Host::kScreenBytes, grey);

  DrawPointer(picture, 100, 50);
  EXPECT_EQ(picture[50 * 320 + 100], 0xFF000000u);  // the tip is edge
  EXPECT_EQ(picture[51 * 320 + 101], 0xFFFFFFFFu);  // the inside is white
  EXPECT_EQ(picture[50 * 320 + 102], grey);         // beside the tip: the picture
  EXPECT_EQ(picture[65 * 320 + 100], grey);

  // At the corners only the part inside the picture is drawn.
  for (auto [x, y] : {std::pair{319, 199}, std::pair{-8, -8}, std::pair{310, -15}}) {
    DrawPointer(picture, x, y);
  }
  EXPECT_EQ(picture[199 * 320 + 319], 0xFF000000u);
  EXPECT_EQ(picture[0], 0xFFFFFFFFu);  // the inside of the arrow from (-8, -8)
  EXPECT_EQ(picture[7 * 320 + 7], grey);
  for (int i = 0; i < 320; ++i) {
    ASSERT_EQ(frame[i], guard);
    ASSERT_EQ(frame[320 + Host::kScreenBytes + i], guard);
  }
}

}  // namespace
}  // namespace bz
