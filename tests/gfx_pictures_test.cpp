// Picture files and the picture copies: loading, short files, allocation
// failures, plain and doubled drawing, saving from the screen, the apple.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "program/reset.h"
#include "support/fixture.h"

namespace bz {
namespace {

using Bytes = std::vector<uint8_t>;

// One picture record: the two dimension words, then the given pixel bytes
// (which may be fewer than the dimensions promise).
Bytes Record(uint16_t first, uint16_t second, const Bytes& pixels) {
  Bytes b(4 + pixels.size());
  // Both words go in low byte first, so 300 (0x012C) is stored as 2C 01, and the pixels begin at
  // offset 4.
  b[0] = static_cast<uint8_t>(first), b[1] = static_cast<uint8_t>(first >> 8);
  b[2] = static_cast<uint8_t>(second), b[3] = static_cast<uint8_t>(second >> 8);
  std::copy(pixels.begin(), pixels.end(), b.begin() + 4);
  return b;
}

// Counts up from start, wrapping past 255. The drawing tests use Ramp(81, 1) and Ramp(100, 1),
// whose values are never 0, so a painted pixel differs from a cleared screen and tells which
// picture byte it came from.
Bytes Ramp(size_t n, uint8_t start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

class PicturesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    InitGraphics();
  }
  // Copies p.size bytes, so comparing the result with a wanted list checks the size as well as the
  // pixels.
  Bytes Pixels(const Picture& p) const { return Bytes(p.pixels, p.pixels + p.size); }
  // Runs f, expecting a fatal exit; returns what it printed.
  template <typename F>
  std::string Fatal(F f) {
    try {
      f();
    } catch (const ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
      // The captured text builds up over calls, so a test that provokes a second exit must clear
      // stdout_text first.
      return h.stdout_text;
    }
    // Reached when f returns normally; the empty string then fails the caller's comparison as
    // well.
    ADD_FAILURE() << "no fatal exit";
    return "";
  }
  // A picture buffer the test owns.
  Picture Own(Bytes& bytes) { return Picture{bytes.data(), static_cast<uint32_t>(bytes.size())}; }
  void Fill(uint8_t c) { std::memset(h.screen, c, sizeof h.screen); }
};

TEST_F(PicturesTest, LoadSingleSprReadsTheFirstPictureOnly) {
  Bytes file = Record(3, 2, {1, 2, 3, 4, 5, 6});
  // A second picture whose pixel value, 9, occurs nowhere in the first, so reading on into it
  // would show.
  Bytes extra = Record(1, 1, {9});
  file.insert(file.end(), extra.begin(), extra.end());
  h.PutFile("TITLE.SPR", file);
  Picture p = LoadSingleSpr("TITLE.SPR");
  EXPECT_EQ(Pixels(p), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(h.live_allocations(), 1u);
}

TEST_F(PicturesTest, ShortAndOddFilesGiveZeroPixels) {
  struct Case {
    const char* what;
    Bytes file;
    Bytes pixels;
  };
  // The dimension product, cut to 16 bits, sets the size, and bytes the file lacks become 0. In
  // the last case 3 * 0xFFFF = 196,605, which leaves 0xFFFD, or 65,533 zero pixels.
  const Case cases[] = {
      {"pixels cut short", Record(2, 3, {7, 8}), {7, 8, 0, 0, 0, 0}},
      {"no pixels at all", Record(2, 2, {}), {0, 0, 0, 0}},
      // Missing dimension words read 0xFFFF: 0xFFFF * 0xFFFF is 1 in 16 bits.
      {"empty file", {}, {0}},
      {"second word missing", {3, 0}, Bytes(0xFFFD, 0)},
  };
  for (const Case& c : cases) {
    h.PutFile("APPLE.SPR", c.file);
    EXPECT_EQ(Pixels(LoadSingleSpr("APPLE.SPR")), c.pixels) << c.what;
  }
  h.PutFile("APPLE.SPR", Record(300, 300, {5}));  // 90,000 is 24,464 in 16 bits
  Bytes want(24464, 0);
  want[0] = 5;
  EXPECT_EQ(Pixels(LoadSingleSpr("APPLE.SPR")), want);
}

TEST_F(PicturesTest, AProductOfZeroIsAnEmptyPictureEvenWithoutMemory) {
  h.PutFile("P_ARROW.SPR", Record(256, 256, {1, 2, 3}));  // 65,536 wraps to 0
  Picture p = LoadSingleSpr("P_ARROW.SPR");
  EXPECT_EQ(p.size, 0u);
  // The load below must survive this failing allocation because 0 * 5 pixels need no memory.
  h.FailAllocation(0);
  h.PutFile("N_ARROW.SPR", Record(0, 5, {}));
  Picture q = LoadSingleSpr("N_ARROW.SPR");  // nothing needed, so nothing fatal
  EXPECT_EQ(q.size, 0u);
  // The background is 9 so that painted zeros can be told from pixels left alone, such as (12, 11)
  // just right of the 2 x 2 drawing.
  Fill(9);
  PutPicture(q, 10, 10, 2, 2);  // an empty picture draws colour 0
  EXPECT_EQ(h.Pixel(10, 10), 0);
  EXPECT_EQ(h.Pixel(11, 11), 0);
  EXPECT_EQ(h.Pixel(12, 11), 9);
}

TEST_F(PicturesTest, LoadSingleSprFailuresAreFatal) {
  EXPECT_EQ(Fatal([] { LoadSingleSpr("TITLE.SPR"); }),
            "FILE OPERATION ERROR\nReading file TITLE.SPR\nProgram aborted");
  EXPECT_EQ(h.live_allocations(), 0u);

  h.stdout_text.clear();
  h.free_memory = 1234;
  // The header alone fixes the request, 189 * 84 = 15,876 bytes, so the record needs no pixels to
  // reach the failure.
  h.PutFile("TITLE.SPR", Record(189, 84, {}));
  h.FailAllocation(0);
  EXPECT_EQ(Fatal([] { LoadSingleSpr("TITLE.SPR"); }),
            "MEMORY ALLOCATION ERROR\nVariable tbuffer in LoadSingleSpr requesting 15876 bytes\n"
            "Memory available 1234\nProgram aborted\n");
  // SetUp entered graphics mode; the fatal exit has to go back to text mode for its message.
  EXPECT_TRUE(h.text_mode);
}

class BlockSpritesTest : public PicturesTest {
 protected:
  // BLOCKSn.SPR with `count` 9 x 9 sprites, sprite i filled with 10n + i,
  // and one picture more than anyone reads.
  void PutSets(int count) {
    for (int n = 0; n < 9; ++n) {
      Bytes file;
      for (int i = 0; i <= count; ++i) {
        // The fill is at most 10 * 8 + 16 = 96, so it fits a byte. Values are distinct within a
        // set but repeat between sets: sprite 10 of set 0 and sprite 0 of set 1 are both 10.
        Bytes r = Record(9, 9, Bytes(81, static_cast<uint8_t>(10 * n + i)));
        file.insert(file.end(), r.begin(), r.end());
      }
      h.PutFile("BLOCKS" + std::to_string(n) + ".SPR", file);
    }
  }
};

TEST_F(BlockSpritesTest, FillsEverySetFromItsOwnFile) {
  PutSets(15);
  h.PutFile("BLOCKS00.SPR", Record(9, 9, Bytes(81, 200)));  // never the name looked for
  LoadBlockSprites(15);
  for (int n = 0; n < 9; ++n) {
    for (int i = 0; i < 15; ++i) {
      ASSERT_EQ(gfx.blockpic[n][i].size, 81u);
      EXPECT_EQ(Pixels(gfx.blockpic[n][i]), Bytes(81, static_cast<uint8_t>(10 * n + i)));
    }
  }
  EXPECT_EQ(h.live_allocations(), 9u * 15u);
}

TEST_F(BlockSpritesTest, ReadsOnlyCountSpritesAndNeverMoreThanFifteen) {
  // Each file now holds 17 pictures, so stopping at 15 below comes from the limit and not from the
  // end of the file.
  PutSets(16);
  LoadBlockSprites(7);
  EXPECT_EQ(gfx.blockpic[8][6].size, 81u);
  EXPECT_EQ(gfx.blockpic[8][7].pixels, nullptr);
  // The reset forgets the first load's pictures without releasing them, so their 7 * 9 = 63 blocks
  // still count beside the 15 * 9 = 135 of the second load.
  ResetAllState();
  LoadBlockSprites(40);  // blockpic has room for 15 a set
  EXPECT_EQ(h.live_allocations(), 7u * 9u + 15u * 9u);
}

TEST_F(BlockSpritesTest, FailuresNameTheFileOrTheVariableText) {
  PutSets(15);
  h.files.erase("BLOCKS4.SPR");
  EXPECT_EQ(Fatal([] { LoadBlockSprites(15); }),
            "FILE OPERATION ERROR\nReading file BLOCKS4.SPR\nProgram aborted");
  // Sets load in order, so sets 0 to 3 were complete when the fifth file turned out to be missing.
  EXPECT_EQ(h.live_allocations(), 4u * 15u);  // nothing taken for BLOCKS4.SPR

  h.stdout_text.clear();
  // Puts BLOCKS4.SPR back, so that this run ends at the failed allocation and not at the file
  // again.
  PutSets(15);
  h.free_memory = 100000;
  h.FailAllocation(20);
  EXPECT_EQ(Fatal([] { LoadBlockSprites(15); }),
            "MEMORY ALLOCATION ERROR\nVariable blockpic[n][i] from disk requesting 81 bytes\n"
            "Memory available 100000\nProgram aborted\n");
}

TEST_F(PicturesTest, PutPictureCopiesEveryPixelRowByRow) {
  Fill(9);
  Bytes b = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(PutPicture(Own(b), 100, 50, 3, 2), 6u);
  // The window starts at (99, 49), one pixel up and left of the drawing, so its 9s are the
  // untouched border. The 0 at (100, 50) shows that a plain copy paints colour 0 too.
  const uint8_t want[3][5] = {{9, 9, 9, 9, 9}, {9, 0, 1, 2, 9}, {9, 3, 4, 5, 9}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(h.Pixel(99 + c, 49 + r), want[r][c]) << c << "," << r;
  EXPECT_EQ(h.Pixel(100, 52), 9);
}

TEST_F(PicturesTest, APictureShorterThanItsDrawingShowsZerosAndIsNotOverread) {
  Fill(9);
  // Only 5 of the 9 bytes belong to the picture; the rest must not be read.
  Bytes b = {1, 2, 3, 4, 5, 66, 66, 66, 66};
  Picture p{b.data(), 5};
  PutPicture(p, 0, 0, 3, 3);
  EXPECT_EQ(h.Pixel(1, 1), 5);
  EXPECT_EQ(h.Pixel(2, 1), 0);
  EXPECT_EQ(h.Pixel(2, 2), 0);
  gfx.blit_mode = 2;
  PutPicture(p, 10, 0, 3, 3);
  // Doubled, the pixel in column 1, row 1 covers (12, 2) to (13, 3), and the missing one in column
  // 2, row 2 covers (14, 4) to (15, 5).
  EXPECT_EQ(h.Pixel(13, 3), 5);
  EXPECT_EQ(h.Pixel(15, 5), 0);
  gfx.applepic = Picture{b.data(), 5};
  Fill(9);
  // blit_mode is still 2, yet the apple is drawn at single size: doubled, (4, 0) would show the
  // third byte, 3.
  DrawApple(0, 0);
  EXPECT_EQ(h.Pixel(4, 0), 5);
  EXPECT_EQ(h.Pixel(5, 0), 9);  // missing pixels are colour 0, so see-through
  for (int i = 0; i < 64000; ++i)
    if (h.screen[i] == 66) FAIL() << "read past the picture at " << i;
}

TEST_F(PicturesTest, DoubledDrawingPaintsTwoByTwoSquares) {
  Bytes sprite = Ramp(81, 1);
  gfx.blit_mode = 2;
  PutPicture(Own(sprite), 20, 30, 9, 9);
  for (int y = 28; y < 50; ++y) {
    for (int x = 18; x < 40; ++x) {
      bool inside = x >= 20 && x <= 37 && y >= 30 && y <= 47;
      // Halving the offset finds the sprite pixel: (23, 33) is 3 across and 3 down, so column 1,
      // row 1, value 1 + 9 + 1 = 11.
      int want = inside ? 1 + ((y - 30) / 2) * 9 + (x - 20) / 2 : 0;
      ASSERT_EQ(h.Pixel(x, y), want) << x << "," << y;
    }
  }
  gfx.blit_mode = 1;  // any value but 2 is a plain copy
  std::memset(h.screen, 0, sizeof h.screen);
  PutPicture(Own(sprite), 20, 30, 9, 9);
  EXPECT_EQ(h.Pixel(28, 38), 81);
  EXPECT_EQ(h.Pixel(29, 38), 0);
}

TEST_F(PicturesTest, PicturesPartlyOffTheScreenDrawOnlyTheirVisiblePart) {
  Bytes sprite = Ramp(100, 1);
  struct Case {
    int16_t x, y;
    int16_t mode;
  };
  // Odd offsets cut the 2 x 2 squares in half: at (-5, -5) doubled, screen (0, 0) is 5 in, so
  // column 2, row 2, value 23. The extreme positions catch 16-bit sums that wrap, as 32767 + 9
  // would give -32760.
  const Case cases[] = {{-5, -5, 0}, {315, 195, 0}, {-5, -5, 2}, {-6, -7, 2}, {313, 193, 2},
                        {-32768, 0, 2}, {32767, 32767, 0}};
  for (const Case& c : cases) {
    std::memset(h.screen, 0, sizeof h.screen);
    gfx.blit_mode = c.mode;
    PutPicture(Own(sprite), c.x, c.y, 10, 10);
    int s = c.mode == 2 ? 2 : 1;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int dx = x - c.x, dy = y - c.y;
        bool inside = dx >= 0 && dy >= 0 && dx < 10 * s && dy < 10 * s;
        int want = inside ? 1 + (dy / s) * 10 + dx / s : 0;
        ASSERT_EQ(h.Pixel(x, y), want) << c.x << "," << c.y << " mode " << c.mode;
      }
    }
  }
  for (int i = 0; i < 768; ++i) ASSERT_EQ(h.dac[i], 0);  // nothing past the screen
}

TEST_F(PicturesTest, GetPictureAndPutPictureRoundTrip) {
  // One column adds 7 and one row adds 2,241, which is 193 in a byte, so a copy that slips by a
  // column or a row shows up.
  for (int i = 0; i < 64000; ++i) h.screen[i] = static_cast<uint8_t>(i * 7 + i / 320);
  Bytes before(h.screen, h.screen + 64000);
  Bytes saved(40 * 25);
  Picture p = Own(saved);
  EXPECT_EQ(GetPicture(p, 77, 33, 40, 25), 1000u);
  EXPECT_EQ(saved[0], h.Pixel(77, 33));
  EXPECT_EQ(saved[24 * 40 + 39], h.Pixel(116, 57));
  // Wipes exactly the saved rectangle, corners included, so the final match depends on PutPicture
  // restoring it.
  FillRect(77, 33, 116, 57, 0);
  PutPicture(p, 77, 33, 40, 25);
  EXPECT_EQ(Bytes(h.screen, h.screen + 64000), before);
}

TEST_F(PicturesTest, GetPictureNeverWritesPastItsBuffer) {
  std::memset(h.screen, 5, sizeof h.screen);
  Bytes b(12, 0xEE);
  Picture p{b.data(), 8};
  GetPicture(p, 318, 198, 4, 3);  // partly off the screen, and larger than the buffer
  // Each buffer row is 4 wide: columns 318 and 319 give 5, the two off the screen give 0. The
  // third row lies past the 8 bytes the picture owns, so the 0xEE filler must survive.
  EXPECT_EQ(b, (Bytes{5, 5, 0, 0, 5, 5, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(PicturesTest, TheAppleSkipsColourZero) {
  Bytes apple(51 * 61, 0);
  apple[0] = 3;                // top-left
  apple[60 * 51 + 50] = 4;     // bottom-right
  apple[30 * 51 + 25] = 5;
  gfx.applepic = Own(apple);
  Fill(9);
  DrawApple(30, 131);
  EXPECT_EQ(h.Pixel(30, 131), 3);
  EXPECT_EQ(h.Pixel(80, 191), 4);
  EXPECT_EQ(h.Pixel(55, 161), 5);
  EXPECT_EQ(h.Pixel(31, 131), 9);
  // Counts the whole screen, so a zero painted anywhere in the apple's 51 x 61 rectangle would
  // raise the total above 3.
  int changed = 0;
  for (int i = 0; i < 64000; ++i) changed += h.screen[i] != 9;
  EXPECT_EQ(changed, 3);
  // The same all-zero picture drawn plainly paints its whole rectangle 0.
  Bytes zeros(51 * 61, 0);
  PutPicture(Own(zeros), 30, 131, 51, 61);
  EXPECT_EQ(h.Pixel(30, 131), 0);
  EXPECT_EQ(h.Pixel(80, 191), 0);
  EXPECT_EQ(h.Pixel(81, 191), 9);
}

}  // namespace
}  // namespace bz
