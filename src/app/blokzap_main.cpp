// BLOKZAP: the game, on the SDL2 host, in the current folder. The game reads
// no command line.
#include "game/cycle.h"
#include "platform/sdl/sdl_host.h"

int main(int, char**) {
  bz::SdlHost host;
  bz::SdlHost::Options options;
  options.title = "BLOKZAP";
  if (!host.Open(options)) return 1;
  bz::SetHost(&host);
  bz::RunBlokzap();
}
