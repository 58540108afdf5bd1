// BLOKZAP: the game, on the SDL2 host, in the current folder (or the one
// --data names). See desktop/command_line.h for the options.
#include "app/desktop_program.h"
#include "game/cycle.h"

int main(int argc, char** argv) {
  return bz::RunDesktopProgram(argc, argv,
                               {"blokzap", "BLOKZAP", false, "BLOKZAP.SCO", &bz::RunBlokzap});
}
