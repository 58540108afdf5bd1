// The zone editor's operations: the work grid, stepping through the zones,
// and storing, appending, clearing and deleting zones.
#include "data/zones.h"
#include "editor/editor_internal.h"
#include "editor/zone_editor.h"
#include "game/board.h"
#include "game/field.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "text/line_editor.h"

namespace bz {

namespace {

// Copies the 150 cells of one zone (or of the work grid) into another.
void CopyZone(int16_t (&to)[kZoneRows][kZoneColumns], const int16_t (&from)[kZoneRows][kZoneColumns]) {
  for (int r = 0; r < kZoneRows; ++r) {
    for (int c = 0; c < kZoneColumns; ++c) to[r][c] = from[r][c];
  }
}

void FillZone(int16_t (&zone)[kZoneRows][kZoneColumns], int16_t value) {
  for (int r = 0; r < kZoneRows; ++r) {
    for (int c = 0; c < kZoneColumns; ++c) zone[r][c] = value;
  }
}

bool GridCell(int16_t column, int16_t row) {
  return column >= kGridColumn0 && column < kGridColumn0 + kZoneColumns && row >= kGridRow0 &&
         row < kGridRow0 + kZoneRows;
}

}  // namespace

void LoadWorkGrid() {
  // With no zone to show the grid is empty.
  if (!EditZoneInTable()) {
    FillZone(ed.work_grid, CELL_EMPTY);
    return;
  }
  CopyZone(ed.work_grid, zt.zones[ed.edit_zone]);
}

void StoreWorkGrid() {
  if (!EditZoneInTable()) return;
  ed.zones_modified = 1;
  CopyZone(zt.zones[ed.edit_zone], ed.work_grid);
}

void ClearWorkGrid() {
  FillZone(ed.work_grid, CELL_EMPTY);
  RedrawEditor();
}

void ToggleWorkCell(int16_t column, int16_t row) {
  if (!GridCell(column, row)) return;
  HidePointer(0);
  int16_t& cell = ed.work_grid[row - kGridRow0][column - kGridColumn0];
  if (cell == ed.current_sprite) {
    SetCell(column, row, CELL_EMPTY);
    cell = CELL_EMPTY;
  } else {
    SetCell(column, row, ShownValue(ed.current_sprite));
    cell = ed.current_sprite;
  }
  ShowPointer(0);
}

void EraseWorkCell(int16_t column, int16_t row) {
  if (!GridCell(column, row) || !EditZoneInTable()) return;
  // The cell takes the current sprite first, so the toggle always empties it.
  ed.work_grid[row - kGridRow0][column - kGridColumn0] = ed.current_sprite;
  ToggleWorkCell(column, row);
}

void PreviousZone() {
  const int16_t count = ZonesInTable();
  if (count == 0) return;
  ed.edit_zone = ed.edit_zone > 0 ? static_cast<int16_t>(ed.edit_zone - 1) : static_cast<int16_t>(count - 1);
  if (ed.edit_zone >= count) ed.edit_zone = static_cast<int16_t>(count - 1);
  LoadWorkGrid();
  RedrawEditor();
}

void NextZone() {
  const int16_t count = ZonesInTable();
  if (count == 0) return;
  ed.edit_zone = (ed.edit_zone >= 0 && ed.edit_zone < count - 1) ? static_cast<int16_t>(ed.edit_zone + 1) : 0;
  LoadWorkGrid();
  RedrawEditor();
}

void AddZone() {
  if (!EditZoneInTable()) return;
  HidePointer(0);
  LabelBox(217, 3, "1.- ADD", 189, 178, 178);  // pressed
  StoreWorkGrid();
  DrawZoneThumbnail(105, 7, ed.edit_zone);
  DelayMs(200);
  LabelBox(217, 3, "1.- ADD", 234, 229, 229);  // released
  ShowPointer(0);
}

void NewZone() {
  // A full table takes no more zones: the button is refused and nothing changes.
  if (ZonesInTable() >= kMaxZones) return;
  ed.edit_zone = ZonesInTable();
  zt.zone_count = static_cast<int16_t>(ed.edit_zone + 1);
  ClearWorkGrid();
  StoreWorkGrid();
  RedrawEditor();
}

void DeleteZone() {
  const int16_t count = ZonesInTable();
  // The last zone stays: a table without zones leaves nothing to play.
  if (count <= 1 || !EditZoneInTable()) return;
  if (ed.edit_zone < count - 1) {
    for (int16_t i = ed.edit_zone; i <= count - 2; ++i) CopyZone(zt.zones[i], zt.zones[i + 1]);
  } else {
    ed.edit_zone = static_cast<int16_t>(ed.edit_zone - 1);
  }
  // The place the last zone left is empty again, as after loading.
  FillZone(zt.zones[count - 1], CELL_EMPTY);
  zt.zone_count = static_cast<int16_t>(count - 1);
  ed.zones_modified = 1;
  LoadWorkGrid();
  RedrawEditor();
}

}  // namespace bz
