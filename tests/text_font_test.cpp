// The font file and the drawing of single glyphs.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos.h"
#include "program/reset.h"
#include "text/font.h"
#include "text_fixture.h"

namespace bz {
namespace {

using FontTest = TextTest;

// The expected sizes follow from the fixture: 10 x 10 pixels make 100 bytes a glyph, and 224
// glyphs (codes 32 to 255) make 22400.
TEST_F(FontTest, LoadsAWholeFileAndNamesItInCapitals) {
  h.PutFile("blokzap.fnt", FontFile(10, 10));
  LoadFont("blokzap.fnt", txt.font);
  EXPECT_STREQ(txt.font.fontname, "BLOKZAP.FNT");
  EXPECT_EQ(txt.font.width, 10);
  EXPECT_EQ(txt.font.height, 10);
  EXPECT_EQ(txt.font.firstchar, 32);
  EXPECT_EQ(txt.font.fontbase, txt.font.fontptr);
  EXPECT_EQ(txt.glyph_bytes, 100);
  EXPECT_EQ(txt.font_bytes, 22400);
  ASSERT_EQ(txt.font.buffer_bytes, 22400u);
  // The last glyph holds the last bytes of the file.
  const auto file = FontFile(10, 10);
  // The pixels start after the four header bytes, two each for width and height.
  EXPECT_EQ(std::memcmp(txt.font.fontptr, file.data() + 4, 22400), 0);
  // The start values of the colours.
  EXPECT_EQ(txt.pen, 0);
  EXPECT_EQ(txt.paper, -2);
  EXPECT_EQ(txt.colour_mode, 254);
}

TEST_F(FontTest, ReloadingReleasesTheOldBuffer) {
  UseFixtureFont();
  // Counted with one font loaded: a reload that kept the old buffer would leave one allocation
  // more.
  const size_t live = h.live_allocations();
  LoadFont("BLOKZAP.FNT", txt.font);
  EXPECT_EQ(h.live_allocations(), live);
}

struct BadFont {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* report;
};

TEST_F(FontTest, BadFilesEndTheProgramWithTheirReport) {
  auto short_file = FontFile(10, 10);
  // Leaves 22403 bytes where the header's 10 x 10 cell calls for 22404.
  short_file.pop_back();
  // A header, low byte first, with eight pixel bytes behind it, so that sizes the fixture could
  // not build can be tried. 0xFFF6 is -10 as a signed 16-bit number.
  auto bytes_of = [](int w, int h) {
    return std::vector<uint8_t>{static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8 & 0xFF),
                                static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8 & 0xFF),
                                1, 2, 3, 4, 5, 6, 7, 8};
  };
  const BadFont cases[] = {
      {"one byte short", short_file, "Reading the buffer file Font file"},
      {"no header", {}, "Reading the buffer file Font file"},
      {"width 0", bytes_of(0, 10), "Reading the buffer file Font file"},
      {"height 0", bytes_of(10, 0), "Reading the buffer file Font file"},
      // -10 x -10 multiplies to a positive 100, yet no glyph has such a cell
      {"negative both", bytes_of(0xFFF6, 0xFFF6), "Reading the buffer file Font file"},
      {"negative width", bytes_of(0xFFF6, 10), "Reading the buffer file Font file"},
      // 200 x 200 pixels a glyph cannot be counted in 16 bits
      {"glyph too big to count", bytes_of(200, 200), "Reading the buffer file Font file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the start values, so that nothing left by the load that failed before
    // it carries over.
    ResetAllState();
    // The host appends to this text; without clearing it, the report of an earlier case would
    // satisfy the search below.
    h.stdout_text.clear();
    h.PutFile("BLOKZAP.FNT", c.bytes);
    try {
      LoadFont("BLOKZAP.FNT", txt.font);
      // Reached only when LoadFont returns, which none of these files may let it do.
      ADD_FAILURE() << "the font loaded";
    } catch (const ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(h.stdout_text.find(c.report), std::string::npos) << h.stdout_text;
    EXPECT_TRUE(h.text_mode);
  }
}

TEST_F(FontTest, MissingFileAndNoMemoryAreFatal) {
  try {
    // No file has been put in the folder yet, so the open itself fails.
    LoadFont("BLOKZAP.FNT", txt.font);
    ADD_FAILURE();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(h.stdout_text.find("Reading file Font file"), std::string::npos) << h.stdout_text;

  h.stdout_text.clear();
  h.PutFile("BLOKZAP.FNT", FontFile(10, 10));
  // Number 0 is the very next allocation. The file is whole this time, so the report must name the
  // font buffer and its 224 x 100 = 22400 bytes.
  h.FailAllocation(0);
  EXPECT_THROW(LoadFont("BLOKZAP.FNT", txt.font), ExitCalled);
  EXPECT_NE(h.stdout_text.find("Variable 'fs->fontptr' in 'defaultfont_vars' requesting 22400 bytes"),
            std::string::npos)
      << h.stdout_text;
}

// Over 292 pixels a glyph the 16-bit buffer size of the original would wrap;
// the buffer is taken at its full size, so such a font loads whole.
TEST_F(FontTest, AGlyphOverTheSixteenBitSizeLoadsWhole) {
  // 224 glyphs of 292 pixels take 65408 bytes and still fit 16 bits; 20 x 20 pixels take 89600 and
  // do not.
  UseFixtureFont(20, 20);
  EXPECT_EQ(txt.font.buffer_bytes, 224u * 400u);
  EXPECT_EQ(txt.font_bytes, 224 * 400);
  SetPen(56);
  SetPaper(3);
  // The last glyph starts at 223 x 400 = 89200; an offset cut to 16 bits would land at 23664 and
  // show another glyph.
  DrawChar(100, 100, 255);
  EXPECT_TRUE(CellShows(100, 100, 255, 56, 3));
}

TEST_F(FontTest, FirstAndLastCharacterAndCodesWithoutAGlyph) {
  UseFixtureFont();
  SetPen(56);
  SetPaper(8);
  DrawChar(0, 0, 32);
  DrawChar(10, 0, 255);
  EXPECT_TRUE(CellShows(0, 0, 32, 56, 8));
  EXPECT_TRUE(CellShows(10, 0, 255, 56, 8));
  EXPECT_EQ(GlyphAddress(32, txt.font), txt.font.fontptr);
  // Code 255 is glyph 255 - 32 = 223, at 100 bytes each.
  EXPECT_EQ(GlyphAddress(255, txt.font), txt.font.fontptr + 223 * 100);

  // Below 32 there is no glyph: nothing is drawn.
  for (int c : {0, 7, 10, 31}) {
    EXPECT_EQ(GlyphAddress(static_cast<uint8_t>(c), txt.font), nullptr);
    DrawChar(50, 50, static_cast<uint8_t>(c));
  }
  // The area reaches beyond the cell at (50, 50) on all sides, so a glyph drawn slightly out of
  // place would show too.
  EXPECT_TRUE(AreaIs(40, 40, 70, 70, 0));
}

// One glyph pixel and the colour it must come out as under the given mode, pen and paper.
struct ColourCase {
  const char* name;
  uint8_t mode;
  int16_t pen, paper;
  uint8_t stored;  // a glyph pixel
  uint8_t shown;   // what the screen gets for it
};

// In mode 254 a pixel shows as stored + pen - 56, cut to eight bits: 1 + 15 - 56 = -40 becomes
// 216, and 56 + 300 - 56 = 300 becomes 44. A stored 0 is background and takes the low byte of the
// paper, except that paper -1 gives 0.
TEST_F(FontTest, GlyphColoursFollowModePenAndPaper) {
  const ColourCase cases[] = {
      {"shifted, pen 56 shows the stored colour", 254, 56, 8, 60, 60},
      {"shifted, pen 15 moves 56 to 15", 254, 15, 8, 56, 15},
      {"shifted, pen 15 moves 60 to 19", 254, 15, 8, 60, 19},
      {"shifted, pen 15 wraps 1 to 216", 254, 15, 8, 1, 216},
      {"shifted, pen 300 uses its low byte 44", 254, 300, 8, 56, 44},
      {"shifted, pen 221", 254, 221, 8, 56, 221},
      {"raw keeps the stored value", 255, 15, 8, 77, 77},
      {"solid paints the pen", 0, 15, 8, 77, 15},
      {"solid uses the low byte of the pen", 100, 0x1234, 8, 77, 0x34},
      {"paper 8", 254, 56, 8, 0, 8},
      {"paper -1 is colour 0", 254, 56, -1, 0, 0},
      {"paper -2 is colour 254", 254, 56, -2, 0, 254},
      {"paper 0x1F05 uses its low byte", 254, 56, 0x1F05, 0, 5},
      {"pen -1 alone still shifts", 254, -1, 8, 56, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAllState();
    // Set again in every pass, after the reset, because the shift is measured from it.
    txt.base_colour = 56;
    txt.colour_mode = c.mode;
    txt.pen = c.pen;
    txt.paper = c.paper;
    // Two equal pixels for a cell one wide and two high; DrawGlyph takes them directly, so no font
    // has to be loaded.
    const uint8_t glyph[2] = {c.stored, c.stored};
    DrawGlyph(glyph, 7, 9, 1, 2);
    EXPECT_EQ(h.Pixel(7, 9), c.shown);
    EXPECT_EQ(h.Pixel(7, 10), c.shown);
    EXPECT_EQ(h.Pixel(8, 9), 0);  // one pixel wide
  }
}

TEST_F(FontTest, DefaultPaperIsColour254AndEveryCellPixelIsPainted) {
  UseFixtureFont();
  // 99 differs from the background colour 254, so a background pixel left unpainted would show.
  std::memset(h.screen, 99, sizeof h.screen);
  SetPen(56);
  DrawChar(30, 40, 'A');
  EXPECT_TRUE(CellShows(30, 40, 'A', 56, -2));
  // The strips just left of, right of and below the cell, which covers 30..39 by 40..49, must keep
  // the 99.
  EXPECT_TRUE(AreaIs(29, 40, 29, 49, 99));
  EXPECT_TRUE(AreaIs(40, 40, 40, 49, 99));
  EXPECT_TRUE(AreaIs(30, 50, 39, 50, 99));
}

TEST_F(FontTest, PenAndPaperMinusOneCopyTheGlyphUnchanged) {
  UseFixtureFont();
  std::memset(h.screen, 99, sizeof h.screen);
  SetPen(-1);
  SetPaper(-1);
  DrawChar(30, 40, 'Q');
  // Background pixels are expected as 0, not as the 99 beneath them: the copy covers the whole
  // cell and leaves no holes.
  for (int r = 0; r < 10; ++r)
    for (int k = 0; k < 10; ++k) ASSERT_EQ(h.Pixel(30 + k, 40 + r), GlyphPixel('Q', k, r)) << k << "," << r;
  EXPECT_TRUE(AreaIs(40, 40, 40, 49, 99));
}

TEST_F(FontTest, GlyphsOffTheScreenEdgeAreCutNotWrapped) {
  UseFixtureFont();
  SetPen(56);
  SetPaper(8);
  const uint8_t dac_before[768] = {};
  // The first four places each leave a 5 x 5 quarter of the glyph inside a corner. The extreme
  // ones lie wholly outside, and 32767 plus the cell width no longer fits 16 bits. At (0, 199)
  // only the top row remains.
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
           {315, 195}, {-5, -5}, {315, -5}, {-5, 195}, {-32768, 0}, {32767, 32767}, {0, 199}}) {
    DrawChar(static_cast<int16_t>(x), static_cast<int16_t>(y), 'M');
  }
  // The parts inside the screen are drawn...
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) {
      // At (315, 195) the glyph's top left quarter is visible; at (-5, -5) its bottom right one,
      // hence the 5 added to column and row.
      EXPECT_EQ(h.Pixel(315 + k, 195 + r), Shown(GlyphPixel('M', k, r), 56, 8));
      EXPECT_EQ(h.Pixel(k, r), Shown(GlyphPixel('M', 5 + k, 5 + r), 56, 8));
      EXPECT_EQ(h.Pixel(315 + k, r), Shown(GlyphPixel('M', k, 5 + r), 56, 8));
    }
  for (int k = 0; k < 10; ++k) EXPECT_EQ(h.Pixel(k, 199), Shown(GlyphPixel('M', k, 0), 56, 8));
  // ...the rest is dropped: nothing wraps onto the other edge...
  EXPECT_TRUE(AreaIs(5, 5, 314, 194, 0));
  EXPECT_TRUE(AreaIs(10, 199, 314, 199, 0));
  // ...and nothing lands beyond display memory (the DAC array follows it).
  EXPECT_EQ(std::memcmp(h.dac, dac_before, sizeof dac_before), 0);
}

}  // namespace
}  // namespace bz
