// The zone editor of BLOKZAP: edits BOARDS.DAT in the current folder (or the
// one --data names) with the mouse. Needs the game's data files beside it.
#include "app/desktop_program.h"
#include "editor/zone_editor.h"

int main(int argc, char** argv) {
  return bz::RunDesktopProgram(argc, argv,
                               {"blokzap-editor", "BLOKZAP zone editor", true, "BOARDS.DAT",
                                &bz::RunZoneEditorProgram});
}
