// The zone editor of BLOKZAP: edits BOARDS.DAT in the current folder with the
// mouse. Needs the game's data files beside it.
#include "editor/zone_editor.h"
#include "platform/sdl/sdl_host.h"

int main(int, char**) {
  bz::SdlHost host;
  bz::SdlHost::Options options;
  options.title = "BLOKZAP zone editor";
  if (!host.Open(options)) return 1;
  bz::SetHost(&host);
  bz::RunZoneEditorProgram();
  return 0;
}
