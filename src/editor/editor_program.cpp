// The zone editor as a program of its own: it loads what the editor draws
// with, opens it, and ends in text mode when the editor is left.
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "game/field.h"
#include "gfx/graphics.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "text/font.h"

namespace bz {

void LoadEditorData() {
  BreakCheckOn();
  InitGraphics();
  LoadPalette();
  LoadZones();
  // The editor is worked with the mouse: without one the program ends here.
  inp.mouse_present = MouseStart(1);
  LoadProgramFont();
  gfx.p_arrow = LoadSingleSpr("P_ARROW.SPR");
  gfx.n_arrow = LoadSingleSpr("N_ARROW.SPR");
  LoadBlockSprites(15);
  field.board_columns = 17;
}

void RunZoneEditorProgram() {
  LoadEditorData();
  // The editor builds its screen unseen and reveals it with a fade-in.
  FadeOut(0);
  ZoneEditor();
  SetTextMode();
  Exit(0);
}

}  // namespace bz
