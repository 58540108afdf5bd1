/*
 * Runs the zone editor's screen: a loop takes one key or mouse press at a time and hands it to an
 * operation, which changes the state and redraws. Two copies of a zone are in play: ed.work_grid,
 * which mouse presses change, and the table zt.zones, which changes only when a zone is stored,
 * added or deleted. The large grid is drawn from the first and the thumbnails from the second, so
 * they may differ until the grid is stored. The disk file is written only on leaving, after a
 * question.
 */
#include "editor/zone_editor.h"

#include "data/zones.h"
#include "editor/editor_internal.h"
#include "game/board.h"
#include "game/field.h"
#include "gfx/graphics.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/buttons.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz {

// Shared with the editor's operations. Stepping to another zone loads work_grid anew, so cells
// changed but not stored are gone.
EditorState ed;

// One palette entry per block sprite; a thumbnail shades each block with
// this entry and its three neighbours.
const int16_t thumb_colours[15] = {82, 43, 106, 34, 58, 145, 155, 65, 98, 134, 218, 226, 232, 244, 207};

namespace {

// ShownValue caps at this less one, which keeps its results within the 15 entries of
// thumb_colours.
constexpr int16_t kSpriteCount = 15;

// The editor shows the sprites of BLOCKS8.SPR.
constexpr int16_t kEditorSpriteSet = 8;

// Thumbnails: previous, edited and next zone, each 34 x 51.
constexpr int16_t kThumbY = 7;
constexpr int16_t kThumbPrevX = 54;
// AddZone draws this thumbnail too, with 105 and 7 written out, so the numbers must change
// together.
constexpr int16_t kThumbEditX = 105;
constexpr int16_t kThumbNextX = 155;

// The enlarged current sprite: board cell (17, 7) drawn double size at (153, 75).
void ShowCurrentSprite() {
  // The mode stays in force for later drawing, so it is put back at once; otherwise the next
  // SetCell would come out double size as well.
  gfx.blit_mode = 2;
  SetCell(17, 7, ShownValue(ed.current_sprite));
  gfx.blit_mode = 0;
}

// A thumbnail frame with nothing in it, for a place that has no zone to show.
void DrawBlankThumbnail(int16_t x, int16_t y) {
  DrawRect(x, y, static_cast<int16_t>(x + 33), static_cast<int16_t>(y + 50), 226);
  FillRect(static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(x + 32),
           static_cast<int16_t>(y + 49), 0);
}

// LeftPress tests rectangles that start at the same corners as these labels, and AddZone redraws
// the first one; a label that moves needs those numbers moved too.
void DrawLabels() {
  LabelBox(217, 3, "1.- ADD", 234, 229, 229);
  LabelBox(202, 30, "2.- DELETE", 234, 229, 229);
  LabelBox(212, 57, "3.- MOVE", 234, 229, 229);
  LabelBox(217, 84, "4.- NEW", 234, 229, 229);
  LabelBox(207, 111, "5.- CLEAR", 234, 229, 229);
  LabelBox(53, 71, "ZONE   ", 209, 205, 205);
}

// A left press at (mouse_x, mouse_y): the first region holding it acts.
void LeftPress() {
  const int16_t mx = inp.mouse_x;
  const int16_t my = inp.mouse_y;
  if (MouseInside(3, 8, 22, 187)) {
    // Each sprite takes 18 pixels: y 8 to 25 gives 0, and y 187 gives 179 / 18 = 9.
    SelectSprite(static_cast<int16_t>((my - 8) / 18));
  } else if (MouseInside(23, 8, 40, 97)) {
    // The right column goes on from 10: y 97 gives 89 / 18 + 10 = 14.
    SelectSprite(static_cast<int16_t>((my - 8) / 18 + 10));
  } else if (MouseInside(54, 102, 188, 197)) {
    // y 192..197 lies below the last row of the grid.
    const int16_t row = static_cast<int16_t>((my - 12) / 9);
    // Board cells are 9 pixels wide and high and rows start at y 12, so y 102 gives row 10, the
    // first of the grid.
    if (row <= kGridRow0 + kZoneRows - 1 && EditZoneInTable()) {
      ToggleWorkCell(static_cast<int16_t>(mx / 9), row);
    }
  } else if (MouseInside(217, 84, 301, 108)) {
    NewZone();
  } else if (MouseInside(217, 3, 301, 27)) {
    AddZone();
  } else if (MouseInside(207, 111, 311, 135)) {
    // Empties the work grid only; the table keeps the zone until ADD stores the grid.
    if (EditZoneInTable()) ClearWorkGrid();
  } else if (MouseInside(202, 30, 316, 54)) {
    // The last zone of the table is kept: a game needs one to lay out.
    if (ZonesInTable() > 1 &&
        GetYesNo(FormatStatic("DELETE ZONE %u", static_cast<unsigned>(ed.edit_zone + 1)), 60, 76) == 'Y') {
      DeleteZone();
    }
  } else if (CheckButton(ed.prev_button)) {
    PreviousZone();
  } else if (CheckButton(ed.next_button)) {
    NextZone();
  }
}

// Does not ask whether there is a zone to edit, because EraseWorkCell does so itself.
void RightPress() {
  if (!MouseInside(54, 102, 188, 197)) return;
  const int16_t row = static_cast<int16_t>((inp.mouse_y - 12) / 9);
  if (row > kGridRow0 + kZoneRows - 1) return;
  EraseWorkCell(static_cast<int16_t>(inp.mouse_x / 9), row);
}

}  // namespace

// Every index into zt.zones should be checked against this and not against the raw zone_count,
// which may be negative or too large as loaded.
int16_t ZonesInTable() {
  if (zt.zone_count < 0) return 0;
  if (zt.zone_count > kMaxZones) return kMaxZones;
  return zt.zone_count;
}

bool EditZoneInTable() { return ed.edit_zone >= 0 && ed.edit_zone < ZonesInTable(); }

// For display only: the grid and the table keep the raw value, so a cell of 20 is drawn as sprite
// 14 but stored again as 20.
int16_t ShownValue(int16_t value) {
  if (value < 0) return CELL_EMPTY;
  if (value >= kSpriteCount) return kSpriteCount - 1;
  return value;
}

void ZoneEditor() {
  // The editor keeps to the 100 zones of the table, and to a zone it holds.
  zt.zone_count = ZonesInTable();
  // With 3 zones, an edit_zone of 7 becomes 2. With none it becomes -1, which the next line lifts
  // to 0, so the two steps must stay in this order.
  if (ed.edit_zone >= zt.zone_count) ed.edit_zone = static_cast<int16_t>(zt.zone_count - 1);
  if (ed.edit_zone < 0) ed.edit_zone = 0;

  field.editor_mode = 1;
  ed.zones_modified = 0;
  field.board_left = 0;
  // Clears the whole screen, so it has to come before RedrawEditor. LoadWorkGrid must come before
  // it too, as the grid is drawn from work_grid.
  DrawEditorScreen();
  ShowPointer(0);
  LoadWorkGrid();
  RedrawEditor();
  FadeIn(0);

  for (;;) {
    KeyCode k = PollInput(1);
    if (k == 0) {
      int16_t x = 0;
      int16_t y = 0;
      MousePosition(x, y);
      continue;
    }
    // Tested outside the switch, where break leaves the loop and not just the switch.
    if (k == KEY_ESC) break;
    switch (k) {
      case KEY_LEFT:
        PreviousZone();
        break;
      case KEY_RIGHT:
        NextZone();
        break;
      case MOUSE_LEFT_PRESS:
        LeftPress();
        break;
      case MOUSE_RIGHT_PRESS:
        RightPress();
        break;
      default:
        break;
    }
  }

  // Asked only when the table has changed; cells toggled in the grid but not stored do not count.
  if (ed.zones_modified && GetYesNo("SAVE", 100, 80) == 'Y') SaveZones();
  HidePointer(0);
  field.editor_mode = 0;
}

void DrawEditorScreen() {
  InitButton(ed.prev_button, &gfx.p_arrow, 23, 15, 23, 210, 142);
  InitButton(ed.next_button, &gfx.n_arrow, 23, 15, 23, 240, 142);
  // Must be set before the SetCell calls below, which draw from the chosen set.
  field.sprite_set = kEditorSpriteSet;
  FillRect(0, 0, 319, 199, 0);
  DrawButton(ed.prev_button);
  DrawButton(ed.next_button);
  FrameBox(45, 0, 152, 197, 0, 224, 1, 5);
  // The palette: sprites 0..9 in the left column, 10..14 in the right one.
  for (int16_t k = 0; k < 10; ++k) {
    // Palette sprites stand two board rows, or 18 pixels, apart, the step LeftPress divides by.
    SetCell(1, static_cast<int16_t>(2 * k), k);
    DrawRect(3, static_cast<int16_t>(8 + 18 * k), 22, static_cast<int16_t>(25 + 18 * k), 15);
  }
  for (int16_t k = 0; k < 5; ++k) {
    SetCell(3, static_cast<int16_t>(2 * k), static_cast<int16_t>(10 + k));
    DrawRect(22, static_cast<int16_t>(8 + 18 * k), 40, static_cast<int16_t>(25 + 18 * k), 15);
  }
  // Sprite 0 is current at every opening and is shown enlarged.
  ed.current_sprite = 0;
  // Called directly, because SelectSprite does nothing when the sprite is already the current one.
  ShowCurrentSprite();
  DrawLabels();
}

void RedrawEditor() {
  HidePointer(0);
  const int16_t count = ZonesInTable();
  if (EditZoneInTable()) {
    const int16_t z = ed.edit_zone;
    // Wraps round as PreviousZone and NextZone do: with 5 zones, zone 0 has 4 before it and 4 has
    // 0 after it. A single zone appears in all three thumbnails.
    const int16_t previous = z > 0 ? static_cast<int16_t>(z - 1) : static_cast<int16_t>(count - 1);
    const int16_t next = z < count - 1 ? static_cast<int16_t>(z + 1) : 0;
    DrawZoneThumbnail(kThumbPrevX, kThumbY, previous);
    DrawZoneThumbnail(kThumbEditX, kThumbY, z);
    DrawZoneThumbnail(kThumbNextX, kThumbY, next);
  } else {
    DrawBlankThumbnail(kThumbPrevX, kThumbY);
    DrawBlankThumbnail(kThumbEditX, kThumbY);
    DrawBlankThumbnail(kThumbNextX, kThumbY);
  }
  for (int16_t r = 0; r < kZoneRows; ++r) {
    for (int16_t c = 0; c < kZoneColumns; ++c) {
      SetCell(static_cast<int16_t>(c + kGridColumn0), static_cast<int16_t>(r + kGridRow0),
              ShownValue(ed.work_grid[r][c]));
    }
  }
  if (EditZoneInTable()) {
    PrintFnt(106, 78, "#209c#205p%2u", static_cast<unsigned>(ed.edit_zone + 1));
  } else {
    // Two blanks take the place of the two-character number, so an old one does not stay on the
    // screen.
    PrintFnt(106, 78, "#209c#205p  ");
  }
  ShowPointer(0);
}

void DrawZoneThumbnail(int16_t x, int16_t y, int16_t z) {
  if (z < 0 || z >= ZonesInTable()) {
    DrawBlankThumbnail(x, y);
    return;
  }
  DrawRect(x, y, static_cast<int16_t>(x + 33), static_cast<int16_t>(y + 50), 226);
  // Clear what a longer or shorter number left beside the new one.
  FillRect(static_cast<int16_t>(x + 22), static_cast<int16_t>(y + 6), static_cast<int16_t>(x + 26),
           static_cast<int16_t>(y + 14), 0);
  FillRect(static_cast<int16_t>(x + 2), static_cast<int16_t>(y + 6), static_cast<int16_t>(x + 6),
           static_cast<int16_t>(y + 14), 0);
  const unsigned number = static_cast<unsigned>(z + 1);
  // Below 10, %2u puts a blank before the digit, so printing starts 5 pixels further left.
  const int16_t nx = static_cast<int16_t>(number < 10 ? x + 2 : x + 7);
  PrintFnt(nx, static_cast<int16_t>(y + 5), "#153p#0c%2u", number);
  for (int16_t r = 0; r < kZoneRows; ++r) {
    for (int16_t c = 0; c < kZoneColumns; ++c) {
      const int16_t v = zt.zones[z][r][c];
      // Each cell is 2 x 2 pixels: column 14 covers x + 30 and x + 31, inside the frame at x + 33.
      const int16_t px = static_cast<int16_t>(x + 2 + 2 * c);
      const int16_t py = static_cast<int16_t>(y + 29 + 2 * r);
      if (v < 0) {
        FillRect(px, py, static_cast<int16_t>(px + 1), static_cast<int16_t>(py + 1), 0);
      } else {
        // Sprite 0 has entry 82, so its four pixels take 81, 82, 83 and 84.
        const int e = thumb_colours[ShownValue(v)];
        PutPixel(px, py, e - 1);
        PutPixel(static_cast<int16_t>(px + 1), py, e);
        PutPixel(px, static_cast<int16_t>(py + 1), e + 1);
        PutPixel(static_cast<int16_t>(px + 1), static_cast<int16_t>(py + 1), e + 2);
      }
    }
  }
}

void SelectSprite(int16_t sprite) {
  if (sprite == ed.current_sprite) return;
  if (sprite < 0 || sprite >= kSpriteCount) return;
  ed.current_sprite = sprite;
  ShowCurrentSprite();
}

}  // namespace bz
