// src/editor/ -- the zone editor, a program of its own on the same core: its
// screen and controls (zone_editor.h), its operations and its start-up. May
// use game/ (the board and its drawing) and every floor below it.
//
// The zone editor: a mouse-driven tool for the zone table.
#pragma once

#include <cstdint>

#include "data/zones.h"
#include "input/buttons.h"

namespace bz {

struct EditorState {
  int16_t edit_zone = 0;
  int16_t work_grid[kZoneRows][kZoneColumns] = {};
  int16_t current_sprite = -1;
  int16_t zones_modified = 0;
  ScreenButton prev_button;
  ScreenButton next_button;
};

extern EditorState ed;
extern const int16_t thumb_colours[15];

void ZoneEditor();
void DrawEditorScreen();
void RedrawEditor();
void DrawZoneThumbnail(int16_t x, int16_t y, int16_t z);
void SelectSprite(int16_t sprite);

void LoadWorkGrid();
void StoreWorkGrid();
void ClearWorkGrid();
void ToggleWorkCell(int16_t column, int16_t row);
void PreviousZone();
void NextZone();
void DeleteZone();

// The button actions and the right-click erase, as ZoneEditor carries them out.
void AddZone();                                   // "1.- ADD": store the grid
void NewZone();                                   // "4.- NEW": append an empty zone
void EraseWorkCell(int16_t column, int16_t row);  // right click: the cell ends empty

// Loads what the editor needs (palette, font, block sprites, arrows, zones)
// and opens the editor; the editor program's whole run.
void RunZoneEditorProgram();
// The loading part of it: graphics mode, palette, zones, mouse (required),
// font, arrows and block sprites.
void LoadEditorData();

}  // namespace bz
