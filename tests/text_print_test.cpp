// Formatted text with its colour codes, and the plain text routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/field.h"
#include "text/font.h"
#include "text/print.h"
#include "text_fixture.h"

namespace bz {
namespace {

// Checks that PrintFnt formats its text first and then walks the result, where a # with a number
// and a letter changes a colour and other printable characters are drawn cell by cell. Pen, paper
// and the gaps live in the shared txt and outlast a call, so tests set what they depend on before
// printing. Expected results are read back from the screen, from txt and from the returned count,
// which includes the codes. DrawText and TextWidth use the same state but treat codes as ordinary
// characters.
class PrintTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    UseFixtureFont();
  }
};

TEST_F(PrintTest, ColourCodesSetPenAndPaperAndStaySet) {
  const int16_t walked = PrintFnt(20, 30, "#8c#15pPOINTS:#56p%lu", 123ul);
  // 3 + 4 + 7 + 4 + 3: the codes count, and so do the digits made from %lu.
  EXPECT_EQ(walked, 21);  // "#8c#15pPOINTS:#56p123"
  EXPECT_EQ(ScreenText(20, 30, 7, 15, 8), "POINTS:");
  EXPECT_EQ(ScreenText(90, 30, 3, 56, 8), "123");
  EXPECT_TRUE(AreaIs(120, 30, 130, 39, 0));  // nothing after the last digit
  EXPECT_EQ(txt.pen, 56);
  EXPECT_EQ(txt.paper, 8);

  // A later text without codes goes on in the same colours.
  PrintFnt(20, 60, "AB");
  EXPECT_EQ(ScreenText(20, 60, 2, 56, 8), "AB");
}

TEST_F(PrintTest, TheGameTimeDisplay) {
  PrintFnt(10, 100, "#225c#56pTIME:#15p%4u", 37u);
  EXPECT_EQ(ScreenText(10, 100, 5, 56, 225), "TIME:");
  // %4u pads 37 to four cells, and the padding is painted in paper too.
  EXPECT_EQ(ScreenText(60, 100, 4, 15, 225), "  37");
}

struct CodeCase {
  const char* name;
  const char* text;
  std::string drawn;  // the cells from the start, read in the resulting colours
  int16_t pen, paper;
  // Characters passed in the formatted text, whether drawn or not.
  int16_t walked;
};

TEST_F(PrintTest, InlineCodes) {
  // 65537 wraps to 65537 - 65536 = 1. "A#5" ends before a code letter arrives, so the pen stays 56
  // although all 3 characters are walked. The split literal before "B" keeps the B from being read
  // as a further hex digit of \x1b.
  const CodeCase cases[] = {
      {"a doubled # draws one", "##5", "#5", 56, 8, 3},
      {"a code cut short ends the text", "A#5", "A", 56, 8, 3},
      {"a lone # at the end", "A#", "A", 56, 8, 2},
      {"a big number keeps 16 bits", "#300pA", "A", 300, 8, 6},
      {"the number wraps at 16 bits", "#65537pA", "A", 1, 8, 8},
      {"no digits set colour 0", "#pA", "A", 0, 8, 3},
      {"paper code", "#7cA", "A", 56, 7, 4},
      {"an unknown code letter is swallowed", "#12xAB", "AB", 56, 8, 6},
      {"the character after # that is no digit is swallowed", "#AB", "B", 56, 8, 3},
      {"control characters other than 7, 10, 13 neither draw nor advance", "A\x01\x1b" "B", "AB", 56, 8, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(h.screen, 0, sizeof h.screen);
    // Codes of the case before would otherwise still be in force.
    SetPen(56);
    SetPaper(8);
    // The codes arrive through %s and still work, because they are looked for after formatting.
    EXPECT_EQ(PrintFnt(0, 0, "%s", c.text), c.walked);
    EXPECT_EQ(txt.pen, c.pen);
    EXPECT_EQ(txt.paper, c.paper);
    const int n = static_cast<int>(c.drawn.size());
    // The screen holds one byte per pixel: pen 300 stays 300 in txt but is drawn as 300 - 256 =
    // 44.
    EXPECT_EQ(ScreenText(0, 0, n, c.pen & 0xFF, c.paper), c.drawn);
    EXPECT_TRUE(AreaIs(10 * n, 0, 10 * n + 20, 9, 0)) << "drawn beyond the text";
  }
}

TEST_F(PrintTest, LineBreaksReturnToTheStartingX) {
  txt.line_gap = 5;
  for (const char* text : {"A\nB", "A\rB"}) {
    std::memset(h.screen, 0, sizeof h.screen);
    SetPen(56);
    SetPaper(8);
    EXPECT_EQ(PrintFnt(40, 20, "%s", text), 3);
    EXPECT_TRUE(CellShows(40, 20, 'A', 56, 8));
    EXPECT_TRUE(CellShows(40, 35, 'B', 56, 8));  // height 10 + line_gap 5
    EXPECT_TRUE(AreaIs(50, 20, 60, 45, 0));
  }
  // Two breaks of 10 + 1 rows put the third line at 100 + 22 = 122.
  txt.line_gap = 1;
  PrintFnt(0, 100, "1\n2\n3");
  EXPECT_TRUE(CellShows(0, 122, '3', 56, 8));
}

TEST_F(PrintTest, TheBellRingsWithoutDrawing) {
  SetPen(56);
  SetPaper(8);
  // The bell counts as walked but takes no cell, so B stands directly beside A.
  EXPECT_EQ(PrintFnt(0, 0, "A\aB"), 3);
  EXPECT_EQ(h.stdout_text, "\a");
  EXPECT_EQ(ScreenText(0, 0, 2, 56, 8), "AB");
}

// The bell beeps the speaker as the BIOS does: 896 Hz for 31/64 of a second,
// whatever the game's sound switch says.
TEST_F(PrintTest, TheBellBeepsTheSpeaker) {
  field.sound_on = 0;
  const uint32_t start = h.TicksMs();
  PrintFnt(0, 0, "\a");
  // 31/64 of a second is 484.375 ms, which gives 484 in whole milliseconds; the entry with 0 ends
  // the tone.
  EXPECT_EQ(h.tones, (std::vector<ToneEvent>{{start, 896}, {start + 484, 0}}));
  EXPECT_EQ(h.TicksMs(), start + 500);  // with the BIOS's pause after it
}

TEST_F(PrintTest, CellsAdvanceByWidthAndGap) {
  SetPen(56);
  SetPaper(8);
  // Tells painted paper from pixels that were never touched.
  std::memset(h.screen, 99, sizeof h.screen);
  PrintFnt(100, 50, "%4u", 7u);
  EXPECT_EQ(ScreenText(100, 50, 4, 56, 8), "   7");
  EXPECT_TRUE(AreaIs(140, 50, 140, 59, 99));  // it ends 40 pixels to the right

  txt.char_gap = 3;
  PrintFnt(0, 100, "AB");
  EXPECT_TRUE(CellShows(0, 100, 'A', 56, 8));
  // Cell width 10 plus gap 3.
  EXPECT_TRUE(CellShows(13, 100, 'B', 56, 8));
  EXPECT_TRUE(AreaIs(10, 100, 12, 109, 99));  // the gap is left as it was
}

TEST_F(PrintTest, ATrailingSpaceWipesALongerValueDrawnBefore) {
  SetPaper(8);
  PrintFnt(0, 0, "#80pZONE  :#221p%u ", 12u);
  // "7 " covers only two cells: its space wipes the 2 of 12, and the third cell is still blank
  // from the first call.
  PrintFnt(0, 0, "#80pZONE  :#221p%u ", 7u);
  EXPECT_EQ(ScreenText(0, 0, 7, 80, 8), "ZONE  :");
  EXPECT_EQ(ScreenText(70, 0, 3, 221, 8), "7  ");
}

TEST_F(PrintTest, ReturnsTheCharactersWalked) {
  EXPECT_EQ(PrintFnt(0, 0, "#15c#80pPAUSED"), 14);
  EXPECT_EQ(PrintFnt(0, 0, "%s", ""), 0);
}

TEST_F(PrintTest, ALongerTextIsCutToTheBuffer) {
  SetPen(56);
  SetPaper(8);
  txt.line_gap = 5;
  std::string text;
  for (int i = 0; i < 9; ++i) text += "ABCDEFGHI\n";  // 90 characters on 9 lines
  text += "JKLMNOPQRSTUVWXYZ";                        // of which 9 still fit
  // The buffer of 100 bytes keeps 99 characters and the terminator: 90 from the nine lines, then J
  // to R.
  EXPECT_EQ(PrintFnt(0, 0, "%s", text.c_str()), 99);
  // Nine breaks of 10 + 5 rows lead to y 135.
  EXPECT_EQ(ScreenText(0, 9 * 15, 9, 56, 8), "JKLMNOPQR");
  EXPECT_TRUE(AreaIs(90, 135, 130, 144, 0));
}

TEST_F(PrintTest, TheWorkBufferIsReleasedAndItsLackIsFatal) {
  // Compared with the count after printing, this shows that the buffer was given back.
  const size_t live = h.live_allocations();
  PrintFnt(0, 0, "%u", 5u);
  EXPECT_EQ(h.live_allocations(), live);

  // Makes the request for the work buffer fail, so PrintFnt has to leave through ExitCalled.
  h.FailAllocation(0);
  try {
    PrintFnt(0, 0, "A");
    // Reached only if PrintFnt returns in spite of the failure.
    ADD_FAILURE();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(h.stdout_text.find("Variable 'buffer' in 'PrintFnt' requesting 100 bytes"), std::string::npos)
      << h.stdout_text;
}

TEST_F(PrintTest, PlainTextWidthAndDrawing) {
  EXPECT_EQ(TextWidth(""), 0);
  EXPECT_EQ(TextWidth("#8cAB"), 50);  // codes are counted as characters
  txt.char_gap = 2;
  // 3 * (10 + 2): the gap behind the last character is included.
  EXPECT_EQ(TextWidth("ABC"), 36);

  SetPen(56);
  SetPaper(8);
  std::memset(h.screen, 99, sizeof h.screen);
  DrawText(0, 0, "");
  EXPECT_TRUE(AreaIs(0, 0, 20, 9, 99));
  DrawText(0, 0, "#1p");  // drawn as it stands
  EXPECT_TRUE(CellShows(0, 0, '#', 56, 8));
  EXPECT_TRUE(CellShows(12, 0, '1', 56, 8));
  EXPECT_TRUE(CellShows(24, 0, 'p', 56, 8));
  EXPECT_TRUE(AreaIs(34, 0, 40, 9, 99));

  // A cell of 0 or less draws nothing.
  for (int gap : {-10, -11, -128}) {
    txt.char_gap = static_cast<int8_t>(gap);
    DrawText(0, 100, "ABC");
  }
  EXPECT_TRUE(AreaIs(0, 100, 40, 109, 99));
}

TEST_F(PrintTest, FormatStaticKeepsTheLastTextInItsBuffer) {
  const char* a = FormatStatic("DELETE ZONE %u?", 12u);
  EXPECT_STREQ(a, "DELETE ZONE 12?");
  // The result points into the shared buffer, so the next call overwrites the text a refers to.
  EXPECT_EQ(a, txt.format_buffer);
  FormatStatic("%s", std::string(200, 'Q').c_str());
  // The 200 characters are cut to 79 plus the terminator.
  EXPECT_EQ(std::strlen(txt.format_buffer), 79u);
}

}  // namespace
}  // namespace bz
