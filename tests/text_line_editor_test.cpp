// The line editor of the prompts, and the prompt and label boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/keys.h"
#include "text/font.h"
#include "text/line_editor.h"
#include "text_fixture.h"

namespace bz {
namespace {

// One step of a script: a key word, or a text typed key by key.
struct Step {
  // Neither constructor is explicit, so a brace list can mix key words and texts, as in {R, "xy"}.
  // A bare 0 would not compile there, since it converts equally well to a word and to a null
  // pointer.
  Step(uint16_t w) : word(w) {}
  Step(const char* t) : text(t) {}
  uint16_t word = 0;
  // A non-null pointer makes the step a text, and word is then ignored.
  const char* text = nullptr;
};

// The field starts at this pixel and each character takes 10 pixels, so cell c begins at kX + 10 *
// c.
constexpr int kX = 30, kY = 50;        // where the field is drawn
constexpr int kPen = 56, kPaper = 1;   // its colours
// Stands in EditCase::cursor for a case whose keys end the edit: EditLine returns and end_key is
// checked instead of a bar position. It can't collide with a real cell, as those count from 0.
constexpr int kStillEditing = -1;

struct EditCase {
  const char* name;
  // May be longer than length, in which case the edit cuts it; it must fit the 32-byte buffer with
  // its terminator.
  const char* start;
  // At most 31, because the test's buffer also holds the terminator.
  int length;
  bool overwrite;
  std::vector<Step> keys;
  const char* text;  // the field afterwards, all length characters
  int cursor;        // where the cursor bar stands while the edit goes on
  uint16_t end_key;  // or the key the edit ended with (cursor kStillEditing)
};

// Queues keys first, then runs an edit on them and inspects buffer, screen and txt. Because the
// whole script is queued beforehand, an edit that gets no ending key runs dry and throws
// ScriptExhausted, which freezes the field in mid-edit with its cursor bar still drawn.
class LineEditorTest : public TextTest {
 protected:
  // The pixel positions in these tests count on this font's cells of 10 by 10.
  void SetUp() override {
    TextTest::SetUp();
    UseFixtureFont();
  }

  // Must run before the call that reads the keys.
  void Script(const std::vector<Step>& keys) {
    for (const Step& s : keys) {
      if (s.text)
        h.Type(s.text);
      else
        h.Key(s.word);
    }
  }

  // The cell whose cursor bar is drawn, or -1 when none is; -2 when the
  // row below the field is not a clean bar.
  int CursorAt(int length) const {
    // The row just below the ten rows of the characters.
    const int row = kY + 10;
    int found = -1;
    for (int c = 0; c < length; ++c) {
      // Probes inside the cell, because a bar reaches one pixel into both neighbours. With the
      // cursor at 3 the bar covers x 59 to 70, and the probes at 54 and 74 miss it.
      if (h.Pixel(kX + 10 * c + 4, row) == kPen) {
        if (found != -1) return -2;
        found = c;
      }
    }
    // Without a bar the whole row has to be paper. For length 0 that is the single pixel at kX -
    // 1, the left margin of the background.
    if (found < 0) return AreaIs(kX - 1, row, kX + 10 * length - 1, row, kPaper) ? -1 : -2;
    const int left = kX + 10 * found;
    // The bar is 12 pixels wide, one more than its cell on each side.
    if (!AreaIs(left - 1, row, left + 10, row, kPen)) return -2;
    if (!AreaIs(kX - 1, row, left - 2, row, kPaper)) return -2;
    // On the last cell nothing of the field is left to the right of the bar. With length 6 and
    // cursor 5, left + 11 is 91 and the field ends at 89, so the check is skipped.
    if (left + 11 <= kX + 10 * length - 1 && !AreaIs(left + 11, row, kX + 10 * length - 1, row, kPaper))
      return -2;
    return found;
  }
};

TEST_F(LineEditorTest, KeyTable) {
  const uint16_t L = KEY_LEFT, R = KEY_RIGHT, BS = KEY_BACKSPACE, DEL = KEY_DELETE, END = KEY_END,
                 HOME = KEY_HOME, CL = KEY_CTRL_LEFT, CR = KEY_CTRL_RIGHT, INS = KEY_INSERT;
  // Every edit starts with the cursor at 0. In "ONE TWO THREE" End goes to 12, two Lefts to 10,
  // inside THREE, and Ctrl-Left then lands on 4, the start of TWO, not on 8. The low byte of a key
  // word is its character: 0x00E1 types E1, while 0x3B00 has none. 0xE00D carries character 13 but
  // is not the Enter word, so the edit goes on.
  const std::vector<EditCase> cases = {
      // The starting text
      {"a longer text is cut", "ABCDEFGH", 5, false, {}, "ABCDE", 0, 0},
      {"a shorter one is padded", "AB", 5, false, {}, "AB   ", 0, 0},
      {"an empty one is all spaces", "", 3, false, {}, "   ", 0, 0},
      // Typing
      {"letters become capitals", "", 4, false, {"a%z"}, "A%Z ", 3, 0},
      {"insert pushes the last character out", "ABCDE", 5, false, {"x"}, "XABCD", 1, 0},
      {"insert in the middle", "ABCD", 6, false, {R, R, "x"}, "ABXCD ", 3, 0},
      {"overwrite replaces", "ABCDE", 5, true, {R, "xy"}, "AXYDE", 3, 0},
      {"Insert switches to overwrite", "ABC", 3, false, {INS, "x"}, "XBC", 1, 0},
      {"at the last position the cursor stays", "ABC", 3, false, {END, "xy"}, "ABY", 2, 0},
      {"keys without a character are ignored", "AB", 3, false, {0x3B00, 0x1E00, 0x0F09}, "AB ", 0, 0},
      {"characters from 128 up are typed", "", 2, false, {0x00E1}, "\xE1 ", 1, 0},
      // Cursor moves
      {"Left from 0 wraps to the last position", "ABCDE", 5, false, {L}, "ABCDE", 4, 0},
      {"Right from the last position wraps to 0", "ABCDE", 5, false, {L, R}, "ABCDE", 0, 0},
      {"Right and Left", "ABCDE", 5, false, {R, R, R, L}, "ABCDE", 2, 0},
      {"Home", "ABCDE", 5, false, {R, R, HOME}, "ABCDE", 0, 0},
      {"End behind the text", "ABC", 6, false, {END}, "ABC   ", 3, 0},
      {"End on a full field", "ABCDEF", 6, false, {END}, "ABCDEF", 5, 0},
      {"End on a field of spaces", "", 4, false, {END}, "    ", 1, 0},
      {"End stops behind the last character that is no space", "A B  ", 6, false, {END}, "A B   ", 3, 0},
      // Deleting
      {"Backspace at 0 does nothing", "ABC", 4, false, {BS}, "ABC ", 0, 0},
      {"Backspace pulls the rest left", "ABCD", 4, false, {R, R, BS}, "ACD ", 1, 0},
      {"Backspace at the last position", "ABCD", 4, false, {END, BS}, "ABD ", 2, 0},
      {"Delete at 0", "ABCD", 4, false, {DEL}, "BCD ", 0, 0},
      {"Delete at the last position leaves a space", "ABCD", 4, false, {END, DEL}, "ABC ", 3, 0},
      // Word moves
      {"word right to the next word", "AB CD", 5, false, {CR}, "AB CD", 3, 0},
      {"word left back to the start", "AB CD", 5, false, {CR, CL}, "AB CD", 0, 0},
      {"word right stops on punctuation", "AB,CD", 5, false, {CR}, "AB,CD", 2, 0},
      {"word right ends on the last position", "AB CD", 5, false, {CR, CR}, "AB CD", 4, 0},
      {"word right at the last position stays", "AB CD", 5, false, {L, CR}, "AB CD", 4, 0},
      {"word right over several spaces", "A   B", 5, false, {CR}, "A   B", 4, 0},
      {"word left from 0 stays", "AB CD", 5, false, {CL}, "AB CD", 0, 0},
      {"word left from 1 goes to 0", "AB CD", 5, false, {R, CL}, "AB CD", 0, 0},
      {"word left goes over the word before and one to the right",
       "ONE TWO THREE", 13, false, {END, L, L, CL}, "ONE TWO THREE", 4, 0},
      {"word left from the end of a word goes to the word before", "ONE TWO", 7, false, {END, CL}, "ONE TWO",
       0, 0},
      {"word left settles behind the space it stopped on", "AB CD EF", 8, false, {END, CL}, "AB CD EF", 3,
       0},
      {"word left stops behind punctuation", "AB.CD", 5, false, {END, CL}, "AB.CD", 3, 0},
      // Ending keys
      {"Enter accepts", "AB", 3, false, {"c", KEY_ENTER}, "CAB", kStillEditing, KEY_ENTER},
      {"Esc cancels and keeps the field", "AB", 3, false, {"c", KEY_ESC}, "CAB", kStillEditing, KEY_ESC},
      {"Ctrl-C counts as Esc", "AB", 3, false, {KEY_CTRL_C}, "AB ", kStillEditing, KEY_ESC},
      {"Up accepts and reports Up", "AB", 3, false, {KEY_UP}, "AB ", kStillEditing, KEY_UP},
      {"Down accepts and reports Down", "AB", 3, false, {KEY_DOWN}, "AB ", kStillEditing, KEY_DOWN},
      {"a field without characters takes only the ending keys", "AB", 0, false, {"x", KEY_LEFT, KEY_ENTER}, "",
       kStillEditing, KEY_ENTER},
      {"the Enter character alone is no Enter", "AB", 3, false, {0xE00D, KEY_ENTER}, "AB ", kStillEditing,
       KEY_ENTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, since the Insert key changes the mode beyond the edit it is pressed
    // in.
    txt.insert_mode = c.overwrite ? 0 : 1;
    // Otherwise the field of the case before could satisfy the pixel checks.
    std::memset(h.screen, 0, sizeof h.screen);

    char buffer[32];
    // A filler other than 0 or a space makes stray writes behind the field visible.
    std::memset(buffer, 'Z', sizeof buffer);
    std::memcpy(buffer, c.start, std::strlen(c.start) + 1);
    char before[32];
    // Taken after the start text is in place, because a long one reaches past the field.
    // "ABCDEFGH" with length 5 gets its terminator at index 5, and G, H and the old terminator
    // behind it must survive.
    std::memcpy(before, buffer, sizeof buffer);
    Script(c.keys);
    // A value no case expects, so a matching end_key proves that EditLine stored it.
    uint16_t end_key = 0xBEEF;
    if (c.cursor == kStillEditing) {
      // The buffer comes back even after Esc; only end_key tells accepting from cancelling.
      EXPECT_EQ(EditLine(kX, kY, static_cast<int16_t>(c.length), buffer, kPen, kPaper, end_key), buffer);
      EXPECT_EQ(end_key, c.end_key);
      // Ending the edit wipes the cursor bar.
      EXPECT_EQ(CursorAt(c.length), -1);
    } else {
      EXPECT_THROW(EditLine(kX, kY, static_cast<int16_t>(c.length), buffer, kPen, kPaper, end_key),
                   ScriptExhausted);
      // EditLine has already replaced the marker by 0 when the keys run out, so 0 means that no
      // ending key came.
      EXPECT_EQ(end_key, 0);
      EXPECT_EQ(CursorAt(c.length), c.cursor);
    }
    // The string stops at the first zero byte, so this also checks that the terminator stands
    // right behind length characters.
    EXPECT_EQ(std::string(buffer), c.text);
    // The field never grows and the bytes behind it are left alone.
    EXPECT_EQ(std::memcmp(buffer + c.length + 1, before + c.length + 1, sizeof buffer - c.length - 1), 0);
    // What is drawn must agree with the buffer, including the padding spaces.
    EXPECT_EQ(ScreenText(kX, kY, c.length, kPen, kPaper), c.text);
    EXPECT_EQ(txt.pen, kPen);
    EXPECT_EQ(txt.paper, kPaper);
  }
}

TEST_F(LineEditorTest, InsertKeyFlipsTheModeForLaterEdits) {
  char buffer[8] = "ABC";
  uint16_t end_key;
  // The first Insert turns inserting off, so X replaces A. The \n is typed as Enter and ends the
  // edit.
  h.Keys({KEY_INSERT}).Type("x\n");
  EditLine(kX, kY, 3, buffer, kPen, kPaper, end_key);
  EXPECT_STREQ(buffer, "XBC");
  EXPECT_EQ(txt.insert_mode, 0);
  // Insert turns inserting on again: Y goes in at 0, XB moves right and C drops out.
  h.Keys({KEY_INSERT}).Type("y\n");
  EditLine(kX, kY, 3, buffer, kPen, kPaper, end_key);
  EXPECT_STREQ(buffer, "YXB");
  EXPECT_EQ(txt.insert_mode, 1);
}

TEST_F(LineEditorTest, TheFieldBackgroundCoversTheCursorRow) {
  // A colour the field doesn't use shows exactly where its background ends.
  std::memset(h.screen, 99, sizeof h.screen);
  char buffer[8] = "AB";
  uint16_t end_key;
  h.Type("\n");
  EditLine(kX, kY, 4, buffer, kPen, kPaper, end_key);
  // Four cells give a background from x 29 to 69 and y 49 to 60: one pixel of margin left and
  // above, and the cursor row below.
  EXPECT_TRUE(AreaIs(kX - 1, kY - 1, kX + 39, kY - 1, kPaper));
  EXPECT_TRUE(AreaIs(kX - 1, kY - 1, kX - 1, kY + 10, kPaper));
  EXPECT_TRUE(AreaIs(kX - 1, kY + 10, kX + 39, kY + 10, kPaper));
  // These four strips form a closed ring one pixel outside the background, which must keep the old
  // colour.
  EXPECT_TRUE(AreaIs(kX - 2, kY - 2, kX + 40, kY - 2, 99));
  EXPECT_TRUE(AreaIs(kX - 2, kY - 2, kX - 2, kY + 11, 99));
  EXPECT_TRUE(AreaIs(kX + 40, kY - 1, kX + 40, kY + 11, 99));
  EXPECT_TRUE(AreaIs(kX - 1, kY + 11, kX + 40, kY + 11, 99));
}

// The frame's rings are drawn by FrameBox; here its box, the label and the
// field must stand where the prompts of the game expect them.
TEST_F(LineEditorTest, PromptBoxGeometryAndColours) {
  // The cursor starts on the 1: typing 1 gives "11", and 2 then replaces the character at the last
  // position.
  char zone[8] = "1 ";
  h.Type("12\n");
  ASSERT_EQ(PromptBox(60, 80, "FIRST ZONE", zone, 2), zone);
  EXPECT_STREQ(zone, "12");
  // W = (10 + 2 + 1) * 10 + 14 = 144, H = 24
  EXPECT_EQ(h.Pixel(60, 80), 37);
  // W and H are offsets to the last pixel, so this corner still belongs to the box and x 205
  // doesn't.
  EXPECT_EQ(h.Pixel(60 + 144, 80 + 24), 37);
  EXPECT_EQ(h.Pixel(61 + 144, 80), 0);
  EXPECT_EQ(h.Pixel(64, 84), 49);
  EXPECT_EQ(h.Pixel(66, 86), 8);
  EXPECT_EQ(ScreenText(68, 87, 10, 215, 8), "FIRST ZONE");
  // the field: x = 60 + 144 - 20 - 7 = 177
  EXPECT_EQ(ScreenText(177, 87, 2, 14, 1), "12");
  // The field's own margin, one pixel left of and above its first character.
  EXPECT_EQ(h.Pixel(176, 86), 1);
  EXPECT_EQ(txt.pen, 14);
  EXPECT_EQ(txt.paper, 1);
}

TEST_F(LineEditorTest, PromptBoxTrimsAndCancels) {
  // An accepted prompt returns its buffer, trimmed at the end; a cancelled one returns null and
  // leaves all 13 characters, padding included.
  struct Case {
    const char* name;
    std::vector<Step> keys;
    const char* result;  // nullptr: cancelled
    const char* buffer;
  };
  const Case cases[] = {
      {"trailing spaces are trimmed", {"john\n"}, "JOHN", "JOHN"},
      {"a field of spaces becomes empty", {"\n"}, "", ""},
      {"inner spaces stay", {"a b \n"}, "A B", "A B"},
      {"a typed % is kept as it is", {"100%s\n"}, "100%S", "100%S"},
      {"Up accepts", {"ab", KEY_UP}, "AB", "AB"},
      {"Esc gives nothing and leaves the padded field", {"ab", KEY_ESC}, nullptr, "AB           "},
      {"Ctrl-C gives nothing", {"ab", KEY_CTRL_C}, nullptr, "AB           "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the field starts empty. It has room for 13 characters and the
    // terminator.
    char name[20] = {};
    Script(c.keys);
    char* got = PromptBox(0, 80, "WRITE YOUR NAME", name, 13);
    if (c.result) {
      EXPECT_EQ(got, name);
      EXPECT_STREQ(name, c.result);
    } else {
      EXPECT_EQ(got, nullptr);
      EXPECT_STREQ(name, c.buffer);
    }
  }
  // W = (15 + 13 + 1) * 10 + 14 = 304; the field starts at 304 - 130 - 7 = 167
  EXPECT_EQ(h.Pixel(304, 104), 37);
  // Left on the screen by the last case, whose cancelled prompt stays drawn.
  EXPECT_EQ(ScreenText(167, 87, 2, 14, 1), "AB");
  EXPECT_EQ(ScreenText(8, 87, 15, 215, 8), "WRITE YOUR NAME");
}

TEST_F(LineEditorTest, LabelBoxGeometryAndColours) {
  // The last three arguments show up as paper 15, first ring colour 80 and pen 56.
  LabelBox(40, 20, "SAVE?", 15, 80, 56);
  // W = (5 + 1) * 10 + 4 = 64, H = 24; rings 80..84
  EXPECT_EQ(h.Pixel(40, 20), 80);
  EXPECT_EQ(h.Pixel(104, 44), 80);
  EXPECT_EQ(h.Pixel(105, 44), 0);
  // Four pixels in from the corner the ring colour has risen by four.
  EXPECT_EQ(h.Pixel(44, 24), 84);
  EXPECT_EQ(ScreenText(48, 27, 5, 56, 15), "SAVE?");
  EXPECT_EQ(txt.pen, 56);
  EXPECT_EQ(txt.paper, 15);
}

}  // namespace
}  // namespace bz
