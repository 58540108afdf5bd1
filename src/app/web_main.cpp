// BLOKZAP in a browser tab: the game, or with the argument "editor" the zone
// editor, on the web host. The delivered data files are in /data, the files
// the program writes are kept in /saved (the browser's storage).
#include <cstring>

#include "editor/zone_editor.h"
#include "game/cycle.h"
#include "host/web/web_host.h"

int main(int argc, char** argv) {
  static bz::WebHost host("/data", "/saved");
  host.Open();
  bz::SetHost(&host);
  if (argc > 1 && std::strcmp(argv[1], "editor") == 0) {
    bz::RunZoneEditorProgram();
    host.Exit(0);
  }
  bz::RunBlokzap();
}
