// The zone editor, played through scripted mouse clicks and keys on the
// fixture data folder (10 x 10 readable font, flat-patterned block sprites).
#include <filesystem>
#include <string>
#include <vector>

#include "data/zones.h"
#include "editor/zone_editor.h"
#include "game/field.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "program/reset.h"
#include "support/fixture.h"
#include "support/fixture_files.h"

namespace bz {
namespace {

using fixture::Bytes;

// Plays the zone editor from a script of clicks and keys and then checks the screen, the zone
// table and the bytes of BOARDS.DAT. A test usually calls Open to load a table, queues its input
// on the host h, and calls Run, which returns when the script has led the editor to its end.
// Pixels are turned back into text grids, so that the screen can be compared with zt.zones and
// ed.work_grid. The script has to finish with Esc, followed by an answer to SAVE if the table was
// changed. The table and the edited zone carry over from one Run to the next within a test.
constexpr uint16_t KEY_SMALL_N = 0x316E;
// These are BIOS key words, with the scan code in the high byte and the ASCII code in the low one:
// 0x79 is y and 0x6E is n. The capital Y used in the delete test is 0x1559.
constexpr uint16_t KEY_SMALL_Y = 0x1579;

// The three thumbnails' x; all sit at y 7.
constexpr int kPrevX = 54;
constexpr int kEditX = 105;
constexpr int kNextX = 155;

// Gives one character per cell value, so that grids line up as text: -1 is a dot, 7 is '7' and 12
// is 'c'. A value outside -1 to 14 shows as '?'.
char ValueChar(int v) {
  if (v == -1) return '.';
  if (v >= 0 && v <= 9) return static_cast<char>('0' + v);
  if (v >= 10 && v <= 14) return static_cast<char>('a' + v - 10);
  return '?';
}

// A row takes 16 characters, its 15 cells and a line end, so row r starts at 16 * r. Tests that
// cut out a single row rely on this.
std::string Ascii(const int16_t (&g)[kZoneRows][kZoneColumns]) {
  std::string s;
  for (int r = 0; r < kZoneRows; ++r) {
    for (int c = 0; c < kZoneColumns; ++c) s += ValueChar(g[r][c]);
    s += '\n';
  }
  return s;
}

std::string EmptyAscii() {
  std::string s;
  for (int r = 0; r < kZoneRows; ++r) s += std::string(kZoneColumns, '.') + "\n";
  return s;
}

// Sprite v of BLOCKS8.SPR has this colour in its top-left pixel.
int SpriteCorner(int v) { return fixture::PictureColour(fixture::BlockSeed(8, v), 0, 0); }

// BOARDS.DAT as the fixture makes it, with some cells changed.
struct CellChange {
  // Row and column count from 0 at the top left; the value is a sprite number, or -1 for an empty
  // cell.
  int zone, row, column, value;
};
Bytes ZonesBytes(int count, const std::vector<CellChange>& changes = {}) {
  Bytes out = fixture::ZonesFile(count);
  for (const CellChange& ch : changes) {
    // The file is a two-byte count, then 300 bytes a zone: 10 rows of 15 two-byte cells. Zone 0,
    // row 9, column 14 is at 2 + 270 + 28 = 300, the last cell of that zone.
    size_t at = 2 + 300 * ch.zone + 30 * ch.row + 2 * ch.column;
    // The low byte comes first. An empty cell, -1, becomes FF FF.
    out[at] = static_cast<uint8_t>(ch.value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((ch.value >> 8) & 0xFF);
  }
  return out;
}

class EditorTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
    h.mouse_installed = true;
    h.idle_limit_ms = 200;
  }

  // Loads everything the editor draws with, with a table of count zones.
  void Open(int count) {
    // The file must be in place before LoadEditorData reads it. The copy kept in original_ lets a
    // test show later that the file was left alone.
    h.PutFile("BOARDS.DAT", fixture::ZonesFile(count));
    LoadEditorData();
    original_ = h.files["BOARDS.DAT"];
  }
  // Runs the editor over the script, which must end it (Esc, and the answer
  // to SAVE when the table was changed).
  void Run() {
    // If the script runs out while the editor still waits for input, ScriptExhausted is thrown
    // here. If the editor ends early, the steps left over fail the check below.
    ZoneEditor();
    EXPECT_TRUE(h.ScriptDone()) << "the editor ended before the script did";
    EXPECT_EQ(MousePressed(0) + MousePressed(1), 0) << "a click was left unserved";
  }

  // ---- Where to click ----
  // A key scripted right after a click could be read before the click is
  // reported (the keyboard is always asked first): each click is followed
  // by a short pause.
  void Click(int x, int y, int button = 0) { h.Click(x, y, button).After(5); }
  // Sprites 0 to 9 stand in the left column and 10 to 14 in the right one, 18 pixels apart. The
  // click goes to the middle of the box: sprite 12 is at x 31, y 8 + 36 + 9 = 53.
  void ClickSprite(int k) {
    if (k < 10) {
      Click(12, 8 + 18 * k + 9);
    } else {
      Click(31, 8 + 18 * (k - 10) + 9);
    }
  }
  // Cells are 9 pixels square from (54, 102), and the 4 added aims at the middle. Row 9, column 14
  // is clicked at (184, 187).
  void ClickCell(int r, int c, int button = 0) { Click(54 + 9 * c + 4, 102 + 9 * r + 4, button); }
  void ClickAdd() { Click(250, 15); }
  void ClickDelete() { Click(250, 42); }
  void ClickMove() { Click(250, 69); }
  void ClickNew() { Click(250, 96); }
  void ClickClear() { Click(250, 123); }
  void ClickPrevArrow() { Click(221, 149); }
  void ClickNextArrow() { Click(251, 149); }

  // ---- What the screen shows ----
  std::string GridOnScreen() const {
    std::string s;
    for (int r = 0; r < kZoneRows; ++r) {
      for (int c = 0; c < kZoneColumns; ++c) {
        // One pixel decides a cell: its top-left corner, which has colour 2 when empty and
        // otherwise the corner colour of its sprite. This needs the fixture's sprites to differ in
        // that corner; if two agreed, the higher number would be reported.
        int p = h.Pixel(54 + 9 * c, 102 + 9 * r);
        char ch = p == 2 ? '.' : '?';
        for (int v = 0; v < 15; ++v)
          if (p == SpriteCorner(v)) ch = ValueChar(v);
        s += ch;
      }
      s += '\n';
    }
    return s;
  }
  std::string ThumbOnScreen(int x) const {
    std::string s;
    for (int r = 0; r < kZoneRows; ++r) {
      for (int c = 0; c < kZoneColumns; ++c) {
        // The small grid starts 2 pixels right of and 29 below the thumbnail's corner, with 2 x 2
        // pixels a cell. The first pixel of a block is one entry below its thumb_colours value,
        // hence the - 1 in the comparison, and 0 means empty.
        int p = h.Pixel(x + 2 + 2 * c, 7 + 29 + 2 * r);
        char ch = p == 0 ? '.' : '?';
        for (int v = 0; v < 15; ++v)
          if (p == thumb_colours[v] - 1) ch = ValueChar(v);
        s += ch;
      }
      s += '\n';
    }
    return s;
  }
  // The number at the top of a thumbnail, without the padding blank.
  std::string ThumbNumber(int x) const {
    // A one-digit number is drawn as a blank and the digit from x + 2; longer ones begin at x + 7.
    // So a blank read first settles the case.
    std::string one = fixture::TextAt(h, x + 2, 12, 2);
    if (one[0] == ' ') return one.substr(1);
    std::string more = fixture::TextAt(h, x + 7, 12, 3);
    // Three places are read for numbers up to 100. For 10 the third holds a blank or no glyph and
    // is cut off.
    if (more[2] == ' ' || more[2] == fixture::kNoGlyph) more.resize(2);
    return more;
  }
  // Two places are read, so a one-digit number comes with its blank: zone index 0 gives " 1".
  std::string EditedNumber() const { return fixture::TextAt(h, 106, 78, 2); }
  // Looks for the opening for writing in the host's log. The log covers the whole test so far, not
  // just the last Run, and says nothing of what was written.
  bool Saved() const {
    for (const std::string& e : h.open_log)
      if (e == "w BOARDS.DAT") return true;
    return false;
  }

  Bytes original_;
};

TEST_F(EditorTest, OpensOnTheZoneWithItsNeighbours) {
  Open(10);
  h.Key(KEY_ESC);
  Run();
  Dump("zone_editor_fixture");

  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[0]));
  // Zone 0 has no zone before it, so the left thumbnail wraps round to the last one, index 9.
  EXPECT_EQ(ThumbOnScreen(kPrevX), Ascii(zt.zones[9]));
  EXPECT_EQ(ThumbOnScreen(kEditX), Ascii(zt.zones[0]));
  EXPECT_EQ(ThumbOnScreen(kNextX), Ascii(zt.zones[1]));
  EXPECT_EQ(ThumbNumber(kPrevX), "10");
  EXPECT_EQ(ThumbNumber(kEditX), "1");
  EXPECT_EQ(ThumbNumber(kNextX), "2");
  EXPECT_EQ(fixture::PenAt(h, kEditX + 12, 12), 153);
  EXPECT_EQ(EditedNumber(), " 1");
  EXPECT_EQ(fixture::PenAt(h, 116, 78), 205);

  // The palette in its two columns with their outlines, and sprite 0 enlarged.
  for (int k = 0; k < 15; ++k) {
    SCOPED_TRACE(k);
    // Matches the boxes ClickSprite aims at: the sprite begins 6 pixels right of and 4 below the
    // corner of its outline. Sprite 12 has its corner pixel at (27, 48).
    int x = k < 10 ? 9 : 27;
    int y = 12 + 18 * (k % 10);
    EXPECT_EQ(h.Pixel(x, y), SpriteCorner(k));
    EXPECT_EQ(h.Pixel(x - 6, y - 4), 15);
  }
  // The sprite is drawn at double size, so x 153 and 154 repeat its first pixel and 155 shows the
  // second.
  EXPECT_EQ(h.Pixel(153, 75), SpriteCorner(0));
  EXPECT_EQ(h.Pixel(154, 76), SpriteCorner(0));
  EXPECT_EQ(h.Pixel(155, 75), fixture::PictureColour(fixture::BlockSeed(8, 0), 1, 0));

  // Labels, arrows and the editing frame.
  EXPECT_EQ(fixture::TextAt(h, 225, 10, 7), "1.- ADD");
  EXPECT_EQ(fixture::TextAt(h, 210, 37, 10), "2.- DELETE");
  EXPECT_EQ(fixture::TextAt(h, 220, 64, 8), "3.- MOVE");
  EXPECT_EQ(fixture::TextAt(h, 225, 91, 7), "4.- NEW");
  EXPECT_EQ(fixture::TextAt(h, 215, 118, 9), "5.- CLEAR");
  EXPECT_EQ(fixture::TextAt(h, 61, 78, 4), "ZONE");
  EXPECT_EQ(h.Pixel(217, 3), 229);
  EXPECT_EQ(h.Pixel(53, 71), 205);
  EXPECT_EQ(h.Pixel(210, 142), fixture::PictureColour(fixture::kPArrowSeed, 0, 0));
  EXPECT_EQ(h.Pixel(240, 142), fixture::PictureColour(fixture::kNArrowSeed, 0, 0));
  EXPECT_EQ(h.Pixel(45, 0), 224);
  EXPECT_EQ(h.Pixel(49, 4), 228);
  EXPECT_EQ(h.Pixel(197, 197), 224);

  // Left without a change: no question, nothing written, the editor's
  // settings as it leaves them.
  EXPECT_FALSE(Saved());
  EXPECT_EQ(field.editor_mode, 0);
  EXPECT_EQ(field.board_left, 0);
  EXPECT_EQ(field.sprite_set, 8);
  EXPECT_EQ(inp.pointer_shown, 0);
}

TEST_F(EditorTest, PaletteClicksSelectTheSprite) {
  Open(3);
  struct Case {
    int x, y;
    int expected;
  };
  // The cases probe the edges. y 187 is the last line of sprite 9 and 188 is below the column; x
  // 22 still belongs to the left column and 23 to the right. On the right, 97 is the last line of
  // sprite 14.
  const Case cases[] = {
      {12, 8 + 18 * 3 + 5, 3}, {3, 8, 0},   {22, 187, 9}, {31, 8 + 18 * 4, 14}, {23, 8, 10},
      {40, 97, 14},            {22, 100, 5},
      // Below the palette columns: nothing is selected.
      {12, 188, 0},            {12, 199, 0}, {31, 98, 0}, {40, 150, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "click at " << tc.x << "," << tc.y);
    Click(tc.x, tc.y);
    h.Key(KEY_ESC);
    Run();
    // A miss leaves 0 even after the case that chose sprite 5, because the editor starts with
    // sprite 0 selected at each run.
    EXPECT_EQ(ed.current_sprite, tc.expected);
    EXPECT_EQ(h.Pixel(153, 75), SpriteCorner(tc.expected));
  }
}

TEST_F(EditorTest, SelectingTheCurrentSpriteDrawsNothing) {
  Open(3);
  h.Key(KEY_ESC);
  Run();
  // Paints over the enlarged sprite, so that a redraw would be seen. Selecting sprite 0 again must
  // leave colour 7 standing, while selecting 4 must cover it.
  FillRect(153, 75, 170, 92, 7);
  SelectSprite(0);
  EXPECT_EQ(h.Pixel(153, 75), 7);
  SelectSprite(4);
  EXPECT_EQ(h.Pixel(153, 75), SpriteCorner(4));
  // The far corner lies 17 pixels from the start, which at double size is pixel 8, the last of the
  // nine.
  EXPECT_EQ(h.Pixel(170, 92), fixture::PictureColour(fixture::BlockSeed(8, 4), 8, 8));
  EXPECT_EQ(ed.current_sprite, 4);
}

// A left click puts the current sprite in a cell, or empties the cell if it holds that sprite
// already. A right click empties it. Both work on ed.work_grid and the screen, and the table waits
// for ADD.
TEST_F(EditorTest, ToggleAndRightClickChangeOnlyTheWorkGrid) {
  Open(3);
  // Zone 0 holds: (9,0) empty, (9,1) sprite 1, (8,2) sprite 2.
  ASSERT_EQ(zt.zones[0][9][0], -1);
  ASSERT_EQ(zt.zones[0][9][1], 1);
  ASSERT_EQ(zt.zones[0][8][2], 2);
  ClickSprite(5);
  ClickCell(0, 0);      // empty -> 5
  ClickCell(0, 14);     // empty -> 5 ...
  ClickCell(0, 14);     // ... and empty again
  ClickCell(9, 1);      // sprite 1 -> 5
  ClickCell(8, 2, 1);   // right click: sprite 2 -> empty
  ClickCell(9, 0, 1);   // right click on an empty cell: stays empty
  ClickCell(0, 3);      // placed ...
  ClickCell(0, 3, 1);   // ... and taken away with the right button
  Click(60, 192);  // below the last row: nothing
  Click(60, 197);
  Click(60, 197, 1);
  h.Key(KEY_ESC);
  Run();

  // Starts from the stored zone and changes just the cells that end up different. (0,14) and (0,3)
  // are missing below because their second click emptied them again.
  int16_t expected[kZoneRows][kZoneColumns];
  for (int r = 0; r < kZoneRows; ++r)
    for (int c = 0; c < kZoneColumns; ++c) expected[r][c] = zt.zones[0][r][c];
  expected[0][0] = 5;
  expected[9][1] = 5;
  expected[8][2] = -1;
  EXPECT_EQ(Ascii(ed.work_grid), Ascii(expected));
  EXPECT_EQ(GridOnScreen(), Ascii(expected));
  // The table is untouched, so Esc asked nothing and nothing was written.
  for (int z = 0; z < 3; ++z)
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c) ASSERT_EQ(zt.zones[z][r][c], fixture::ZoneCell(z, r, c));
  EXPECT_EQ(ed.zones_modified, 0);
  EXPECT_FALSE(Saved());
}

TEST_F(EditorTest, RightClickEmptiesWhateverTheCellHeld) {
  Open(3);
  // Zone 0, row 9: every sprite the fixture put there, and the empty cells.
  ClickSprite(7);
  for (int c = 0; c < kZoneColumns; ++c) ClickCell(9, c, 1);
  h.Key(KEY_ESC);
  Run();
  // Row 9 starts at character 9 * 16 of the grid text, and what remains is that one row with its
  // line end.
  EXPECT_EQ(GridOnScreen().substr(9 * 16), std::string(15, '.') + "\n");
  for (int c = 0; c < kZoneColumns; ++c) EXPECT_EQ(ed.work_grid[9][c], -1);
}

TEST_F(EditorTest, StepsThroughTheZonesWrappingAtBothEnds) {
  Open(10);
  struct Case {
    std::vector<uint16_t> keys;
    int arrows;  // +1: next arrow clicked, -1: previous arrow, 0: none
    int expected;
  };
  // The cases are one walk, not separate starts: ed.edit_zone stays as the run before left it.
  // From 0, left gives 9, right gives 0, two rights give 2, and the arrows then go 1, 0, 9 and
  // back to 0. The last case goes 9, 8, 9.
  const Case cases[] = {
      {{KEY_LEFT}, 0, 9},  {{KEY_RIGHT}, 0, 0}, {{KEY_RIGHT, KEY_RIGHT}, 0, 2},
      {{}, -1, 1},         {{}, -1, 0},         {{}, -1, 9},
      {{}, +1, 0},         {{KEY_LEFT, KEY_LEFT, KEY_RIGHT}, 0, 9},
  };
  int zone = 0;
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "from zone " << zone);
    for (uint16_t k : tc.keys) h.Key(k);
    if (tc.arrows < 0) ClickPrevArrow();
    if (tc.arrows > 0) ClickNextArrow();
    h.Key(KEY_ESC);
    Run();
    zone = tc.expected;
    EXPECT_EQ(ed.edit_zone, tc.expected);
    EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[zone]));
    // Adding 9 modulo 10 steps back by one without going below zero: zone 0 gives 9 and zone 3
    // gives 2.
    EXPECT_EQ(ThumbOnScreen(kPrevX), Ascii(zt.zones[(zone + 9) % 10]));
    EXPECT_EQ(ThumbOnScreen(kEditX), Ascii(zt.zones[zone]));
    EXPECT_EQ(ThumbOnScreen(kNextX), Ascii(zt.zones[(zone + 1) % 10]));
    EXPECT_EQ(ThumbNumber(kPrevX), std::to_string((zone + 9) % 10 + 1));
    EXPECT_EQ(ThumbNumber(kNextX), std::to_string((zone + 1) % 10 + 1));
    EXPECT_EQ(EditedNumber(), zone + 1 < 10 ? " " + std::to_string(zone + 1) : std::to_string(zone + 1));
    EXPECT_EQ(ed.zones_modified, 0);
  }
}

TEST_F(EditorTest, ArrowStepsOnlyWhenLetGoOverIt) {
  Open(5);
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> drag;
    int expected;
  };
  // Where the button is let go decides. Leaving the arrow and coming back still steps, while
  // letting go over the other arrow steps neither way; a step back from 0 would have given 4.
  const Case cases[] = {
      {"drag off the next arrow", {{250, 100}}, 0},
      {"drag off and back", {{250, 100}, {245, 150}}, 1},
      {"drag onto the previous arrow", {{220, 150}}, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Set again for each case, since the middle one moves on to zone 1.
    ed.edit_zone = 0;
    h.MoveTo(251, 149).Press(0);
    for (auto [x, y] : tc.drag) h.After(20).MoveTo(x, y);
    h.After(20).Release(0).After(5).Key(KEY_ESC);
    Run();
    EXPECT_EQ(ed.edit_zone, tc.expected);
    EXPECT_EQ(h.Pixel(240, 142), fixture::PictureColour(fixture::kNArrowSeed, 0, 0)) << "released look";
  }
}

TEST_F(EditorTest, KeysStepWithoutAMouse) {
  Open(4);
  inp.mouse_active = 0;
  // With four zones the four rights lead back to 0, and the left wraps to 3, so the keys alone
  // cover both ends.
  h.Keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_ESC});
  Run();
  EXPECT_EQ(ed.edit_zone, 3);
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[3]));
}

// Placed blocks live in ed.work_grid until ADD stores them. Stepping right and back loads zone 0
// from the table again, which drops them and leaves nothing to save.
TEST_F(EditorTest, SteppingAwayDropsUnstoredBlocks) {
  Open(3);
  ClickCell(0, 0);
  ClickCell(1, 1);
  h.Keys({KEY_RIGHT, KEY_LEFT, KEY_ESC});
  Run();
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[0]));
  EXPECT_EQ(zt.zones[0][0][0], -1);
  EXPECT_FALSE(Saved());
}

TEST_F(EditorTest, ClearThenAddEmptiesOnlyTheEditedZone) {
  Open(5);
  // The editor opens on the zone that ed.edit_zone names, so setting it before Run saves the steps
  // to get there.
  ed.edit_zone = 3;
  ClickClear();
  ClickAdd();
  h.Key(KEY_ESC).Key(KEY_SMALL_N);  // the SAVE question comes, and is answered N
  Run();
  EXPECT_EQ(Ascii(zt.zones[3]), EmptyAscii());
  for (int z : {0, 1, 2, 4})
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c) ASSERT_EQ(zt.zones[z][r][c], fixture::ZoneCell(z, r, c));
  EXPECT_EQ(ThumbOnScreen(kEditX), EmptyAscii());
  EXPECT_EQ(ThumbOnScreen(kPrevX), Ascii(zt.zones[2]));
  EXPECT_EQ(ThumbOnScreen(kNextX), Ascii(zt.zones[4]));
  EXPECT_EQ(h.Pixel(217, 3), 229) << "ADD is drawn released again";
  EXPECT_EQ(ed.zones_modified, 1);
  EXPECT_EQ(h.files["BOARDS.DAT"], original_) << "N keeps the file";
  EXPECT_FALSE(Saved());
}

TEST_F(EditorTest, ClearAloneChangesNoZone) {
  Open(3);
  ClickClear();
  h.Key(KEY_ESC);
  Run();
  EXPECT_EQ(GridOnScreen(), EmptyAscii());
  EXPECT_EQ(ThumbOnScreen(kEditX), Ascii(zt.zones[0]));
  // Makes sure that zone 0 held blocks to begin with; otherwise the thumbnail check above could
  // not tell a cleared zone from an untouched one.
  EXPECT_NE(Ascii(zt.zones[0]), EmptyAscii());
  EXPECT_EQ(ed.zones_modified, 0);
}

TEST_F(EditorTest, AddRedrawsOnlyTheMiddleThumbnail) {
  // With two zones the side thumbnails show the other zone; with one they
  // show the same zone as the middle one, still as it was before ADD.
  for (int count : {2, 1}) {
    SCOPED_TRACE(count);
    // The rounds share one test body, so the second has to start without the zones and editor
    // state of the first.
    ResetAllState();
    Open(count);
    // Both texts are taken before Run because ADD overwrites the zone they are compared with. With
    // one zone, count - 1 is 0 and the two are the same.
    const std::string before = Ascii(zt.zones[0]);
    const std::string other = Ascii(zt.zones[count - 1]);
    ClickClear();
    ClickAdd();
    h.Key(KEY_ESC).Key(KEY_SMALL_N);
    Run();
    EXPECT_EQ(ThumbOnScreen(kEditX), EmptyAscii());
    EXPECT_EQ(ThumbOnScreen(kPrevX), count == 2 ? other : before);
    EXPECT_EQ(ThumbOnScreen(kNextX), count == 2 ? other : before);
  }
}

TEST_F(EditorTest, NewAppendsAnEmptyZoneAndYesSavesIt) {
  Open(5);
  ed.edit_zone = 1;
  ClickNew();
  h.Key(KEY_ESC).Key(KEY_SMALL_Y);
  Run();
  EXPECT_EQ(zt.zone_count, 6);
  // NEW moves on to the zone it appended, wherever editing stood before: from index 1 to index 5.
  EXPECT_EQ(ed.edit_zone, 5);
  EXPECT_EQ(Ascii(zt.zones[5]), EmptyAscii());
  EXPECT_EQ(GridOnScreen(), EmptyAscii());
  EXPECT_EQ(EditedNumber(), " 6");
  EXPECT_EQ(ThumbNumber(kPrevX), "5");
  EXPECT_EQ(ThumbOnScreen(kPrevX), Ascii(zt.zones[4]));
  EXPECT_EQ(ThumbNumber(kEditX), "6");
  EXPECT_EQ(ThumbOnScreen(kEditX), EmptyAscii());
  EXPECT_EQ(ThumbNumber(kNextX), "1");
  EXPECT_EQ(ThumbOnScreen(kNextX), Ascii(zt.zones[0]));

  // Built from the old file: the count's low byte goes from 5 to 6, and 300 bytes of FF add a zone
  // of -1 cells. The size goes from 1502 to 1802.
  Bytes expected = fixture::ZonesFile(5);
  expected[0] = 6;
  expected.insert(expected.end(), 300, 0xFF);
  EXPECT_EQ(h.files["BOARDS.DAT"].size(), 1802u);
  EXPECT_EQ(h.files["BOARDS.DAT"], expected);
}

TEST_F(EditorTest, YesSavesTheStoredGrid) {
  Open(10);
  ClickSprite(7);
  ClickCell(0, 0);
  ClickCell(9, 14);
  ClickAdd();
  h.Key(KEY_ESC).Key(KEY_SMALL_Y);
  Run();
  EXPECT_TRUE(Saved());
  // The whole file is compared, so a change to any other cell would fail too. The two 7s are at
  // offsets 2 and 300.
  EXPECT_EQ(h.files["BOARDS.DAT"], ZonesBytes(10, {{0, 0, 0, 7}, {0, 9, 14, 7}}));
}

TEST_F(EditorTest, DeleteMovesTheLaterZonesDown) {
  struct Case {
    int index;
    uint16_t answer;
    int count, edit_zone;
    std::vector<int> now;  // the former zone now at each index
  };
  // After a deletion the index stays and shows the zone that moved into it; deleting the last of
  // five instead steps back from 4 to 3. A capital Y counts as yes, and Esc counts as no.
  const Case cases[] = {
      {2, KEY_SMALL_Y, 4, 2, {0, 1, 3, 4}},
      {4, KEY_SMALL_Y, 4, 3, {0, 1, 2, 3}},
      {0, 0x1559, 4, 0, {1, 2, 3, 4}},
      {2, KEY_SMALL_N, 5, 2, {0, 1, 2, 3, 4}},
      {2, KEY_ESC, 5, 2, {0, 1, 2, 3, 4}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "index " << tc.index << " answer " << tc.answer);
    ResetAllState();
    Open(5);
    ed.edit_zone = static_cast<int16_t>(tc.index);
    ClickDelete();
    h.Key(tc.answer).Key(KEY_ESC);
    const bool changed = tc.count != 5;
    // SAVE is asked only after a real deletion. An N scripted without the question would be left
    // over and fail in Run.
    if (changed) h.Key(KEY_SMALL_N);  // SAVE
    Run();
    EXPECT_EQ(zt.zone_count, tc.count);
    EXPECT_EQ(ed.edit_zone, tc.edit_zone);
    EXPECT_EQ(ed.zones_modified, changed ? 1 : 0);
    // tc.now maps new places to old zones: after index 2 is deleted, index 2 must hold the cells
    // of former zone 3.
    for (int i = 0; i < static_cast<int>(tc.now.size()); ++i) {
      for (int r = 0; r < kZoneRows; ++r)
        for (int c = 0; c < kZoneColumns; ++c)
          ASSERT_EQ(zt.zones[i][r][c], fixture::ZoneCell(tc.now[i], r, c)) << "zone " << i;
    }
    // The places past the count must be empty up to the end of the table, so the zone moved down
    // leaves no copy behind.
    for (int z = tc.count; z < kMaxZones; ++z) ASSERT_EQ(Ascii(zt.zones[z]), EmptyAscii()) << z;
    EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[tc.edit_zone]));
    EXPECT_EQ(h.files["BOARDS.DAT"], original_);
  }
}

TEST_F(EditorTest, DeleteAsksWithTheZoneNumber) {
  Open(5);
  ed.edit_zone = 2;
  ClickDelete();
  // The script has no answer, so the editor is stopped while the question is still on the screen
  // to be read. The text shows the number counted from 1: index 2 is zone 3.
  EXPECT_THROW(ZoneEditor(), ScriptExhausted);
  EXPECT_EQ(fixture::TextAt(h, 68, 83, 19), "DELETE ZONE 3 [Y/N]");
}

TEST_F(EditorTest, SaveQuestionSitsAtItsPlace) {
  Open(3);
  ClickNew();
  h.Key(KEY_ESC);
  // Stops the editor at the open question by leaving out the answer, as in the delete test.
  EXPECT_THROW(ZoneEditor(), ScriptExhausted);
  EXPECT_EQ(fixture::TextAt(h, 108, 87, 10), "SAVE [Y/N]");
  Dump("zone_editor_save_question");
}

TEST_F(EditorTest, MoveAndZoneLabelsDoNothing) {
  Open(3);
  ClickMove();
  Click(70, 80);  // the ZONE box
  h.Key(KEY_ESC);
  Run();
  // Run has also shown that Esc ended the editor at once, so neither click led to a question.
  EXPECT_EQ(ed.zones_modified, 0);
  EXPECT_EQ(ed.edit_zone, 0);
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[0]));
}

// ---- The cases the table's bounds decide --------------------------------------------

TEST_F(EditorTest, NewIsRefusedWhenTheTableIsFull) {
  Open(100);
  ed.edit_zone = 42;
  ClickNew();
  h.Key(KEY_ESC);  // nothing changed: no SAVE question
  Run();
  // 100 zones fill the table. A refused NEW must leave the count and the edited zone alone,
  // instead of moving to the last one.
  EXPECT_EQ(zt.zone_count, 100);
  EXPECT_EQ(ed.edit_zone, 42);
  EXPECT_EQ(ed.zones_modified, 0);
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[42]));
}

TEST_F(EditorTest, TheLastZoneIsNotDeleted) {
  Open(1);
  ClickDelete();
  h.Key(KEY_ESC);  // had the question come, Esc would have answered it
  Run();
  EXPECT_EQ(zt.zone_count, 1);
  EXPECT_EQ(ed.edit_zone, 0);
  EXPECT_EQ(ed.zones_modified, 0);
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[0]));
  // The only zone is its own neighbour on both sides, since the steps wrap round.
  EXPECT_EQ(ThumbOnScreen(kPrevX), Ascii(zt.zones[0]));
  EXPECT_EQ(ThumbOnScreen(kNextX), Ascii(zt.zones[0]));
}

TEST_F(EditorTest, AnEmptyTableOnlyTakesNew) {
  Open(0);
  ClickCell(0, 0);
  ClickCell(1, 1, 1);
  h.Keys({KEY_LEFT, KEY_RIGHT});
  ClickPrevArrow();
  ClickNextArrow();
  ClickAdd();
  ClickClear();
  ClickDelete();
  h.Key(KEY_ESC);  // nothing changed: no question
  Run();
  EXPECT_EQ(zt.zone_count, 0);
  // With no zones the index must stay at 0, although both keys and both arrows tried to step it.
  EXPECT_EQ(ed.edit_zone, 0);
  EXPECT_EQ(ed.zones_modified, 0);
  EXPECT_EQ(GridOnScreen(), EmptyAscii());
  for (int x : {kPrevX, kEditX, kNextX}) {
    EXPECT_EQ(ThumbOnScreen(x), EmptyAscii());
    // The thumbnails have their outline but no number, because there is no zone to count.
    EXPECT_EQ(fixture::TextAt(h, x + 2, 12, 2), "  ");
    EXPECT_EQ(h.Pixel(x, 7), 226) << "the thumbnail's outline";
  }
  EXPECT_EQ(EditedNumber(), "  ");
  Dump("zone_editor_empty_table");

  ClickNew();
  h.Key(KEY_ESC).Key(KEY_SMALL_Y);
  // This run goes on from the empty table the first one left, which shows that NEW still works
  // there.
  Run();
  EXPECT_EQ(zt.zone_count, 1);
  EXPECT_EQ(ed.edit_zone, 0);
  EXPECT_EQ(EditedNumber(), " 1");
  // The count is 1, low byte first, followed by a single zone of empty cells: 302 bytes.
  Bytes expected = {1, 0};
  expected.insert(expected.end(), 300, 0xFF);
  EXPECT_EQ(h.files["BOARDS.DAT"], expected);
}

TEST_F(EditorTest, CellValuesWithoutASpriteShowAsTheLastSprite) {
  Open(2);
  const int16_t odd[] = {15, 100, 32767, -7, -32768};
  // Written straight into the loaded table, because the fixture's file has no such values. Those
  // above 14 must be drawn as sprite 14, shown as 'e', and those below zero as empty.
  for (int c = 0; c < 5; ++c) zt.zones[0][0][c] = odd[c];
  h.Key(KEY_ESC);
  Run();
  EXPECT_EQ(GridOnScreen().substr(0, 6), "eee...");
  EXPECT_EQ(ThumbOnScreen(kEditX).substr(0, 5), "eee..");
  // The limit applies to drawing alone: the work grid keeps 32767 as 32767.
  for (int c = 0; c < 5; ++c) EXPECT_EQ(ed.work_grid[0][c], odd[c]) << "kept as read";
  EXPECT_EQ(field.board[6][10], 14);
}

TEST_F(EditorTest, ThumbnailNumbersAndShading) {
  Open(100);
  h.Key(KEY_ESC);
  Run();
  // Draws over the thumbnail left by the run; the last argument is the zone's index, so 9 shows as
  // 10.
  DrawZoneThumbnail(kEditX, 7, 9);
  EXPECT_EQ(fixture::TextAt(h, kEditX + 7, 12, 2), "10");
  DrawZoneThumbnail(kEditX, 7, 8);
  EXPECT_EQ(fixture::TextAt(h, kEditX + 2, 12, 2), " 9");
  // The second digit of 10 fills x + 17 to x + 26, while " 9" ends at x + 21. This column
  // therefore turns black only if the old number is wiped first.
  for (int y = 13; y <= 21; ++y) EXPECT_EQ(h.Pixel(kEditX + 24, y), 0) << "the longer number is cleared";
  DrawZoneThumbnail(kEditX, 7, 99);
  EXPECT_EQ(fixture::TextAt(h, kEditX + 7, 12, 3), "100");
  // A block is a 2 x 2 square of four neighbouring entries.
  const int v = zt.zones[99][9][1];
  // An empty cell would be -1 and index thumb_colours before its start, so the test stops here if
  // the fixture has no block in this cell.
  ASSERT_GE(v, 0);
  // Row 9, column 1 of the small grid: one block to the right is 2 pixels, and nine blocks down
  // are 18.
  const int px = kEditX + 2 + 2, py = 7 + 29 + 18;
  EXPECT_EQ(h.Pixel(px, py), thumb_colours[v] - 1);
  EXPECT_EQ(h.Pixel(px + 1, py), thumb_colours[v]);
  EXPECT_EQ(h.Pixel(px, py + 1), thumb_colours[v] + 1);
  EXPECT_EQ(h.Pixel(px + 1, py + 1), thumb_colours[v] + 2);
}

// ---- The editor program ---------------------------------------------------------------

TEST_F(EditorTest, ProgramRunsTheEditorAndEndsInTextMode) {
  // No Open here: the program loads the fixture's data itself, which the ten zones below confirm.
  // It leaves through the host's exit, seen as ExitCalled, so a plain return is a failure.
  h.Key(KEY_ESC);
  try {
    RunZoneEditorProgram();
    FAIL() << "no exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(zt.zone_count, 10);
  EXPECT_EQ(field.board_columns, 17);
  EXPECT_EQ(GridOnScreen(), Ascii(zt.zones[0]));
}

// Without a mouse the program must leave with code 1 and its message in text mode, before any key
// is asked for; the script is empty.
TEST_F(EditorTest, ProgramNeedsAMouse) {
  h.mouse_installed = false;
  try {
    RunZoneEditorProgram();
    FAIL() << "no exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text,
            "Mouse driver NOT installed\nSome options of BLOKZAP cannot work without a mouse.\n"
            "Program aborted\n");
}

TEST_F(EditorTest, ScreenWithTheGameData) {
  if (!std::filesystem::exists(std::string(BLOKZAP_DATA_DIR) + "/BOARDS.DAT")) {
    GTEST_SKIP() << "the data files are not built";
  }
  UseGameData();
  // Loads again after the switch to the game's own files, since the setup had put the fixture's in
  // place.
  LoadEditorData();
  // The step to the next zone comes before the clicks, because stepping afterwards would drop the
  // blocks. No ADD follows, so Esc leaves without a question.
  h.Key(KEY_RIGHT);
  ClickSprite(3);
  ClickCell(0, 0);
  ClickCell(0, 1);
  ClickSprite(12);
  ClickCell(1, 1);
  h.Key(KEY_ESC);
  Run();
  Dump("zone_editor");
  // The number of zones in the game's file is not fixed here; with a single zone the step right
  // wraps back to 0.
  EXPECT_EQ(ed.edit_zone, 1 % zt.zone_count);
  EXPECT_EQ(ed.work_grid[0][0], 3);
  EXPECT_EQ(ed.work_grid[0][1], 3);
  EXPECT_EQ(ed.work_grid[1][1], 12);
  // The cells show the sprites of BLOCKS8.SPR.
  for (int k = 0; k < 81; ++k) ASSERT_EQ(h.Pixel(54 + k % 9, 102 + k / 9), gfx.blockpic[8][3].pixels[k]);
}

}  // namespace
}  // namespace bz
