/*
 * Overwrites each subsystem's global state object with a freshly built default one, so that
 * nothing from an earlier run is left in them.
 */
#include "program/reset.h"

#include "data/high_scores.h"
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "game/field.h"
#include "game/flow.h"
#include "gfx/graphics.h"
#include "input/mouse.h"
#include "text/font.h"

namespace bz {

void ResetAllState() {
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
