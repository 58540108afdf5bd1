/*
 * Holds the subsystems' shared state and returns it to its default member values in one call.
 */
#include "data/high_scores.h"
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "game/cycle.h"
#include "game/field.h"
#include "game/flow.h"
#include "gfx/graphics.h"
#include "input/mouse.h"
#include "text/font.h"

namespace bz {

GfxState gfx;
TextState txt;
InputState inp;
ZoneTable zt;
HighScoreTable hs;
FieldState field;
FlowState flow;
EditorState ed;

void ResetAllState() {
  // Picture pointers become null and the palette zero, so PutPicture draws colour 0 until pictures
  // are loaded again.
  gfx = GfxState{};
  txt = TextState{};
  inp = InputState{};
  zt = ZoneTable{};
  hs = HighScoreTable{};
  field = FieldState{};
  flow = FlowState{};
  ed = EditorState{};
}

}  // namespace bz
