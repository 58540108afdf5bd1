// src/app/ -- the programs: the main() of the game, of the editor, of the
// launcher the blokzap commands are, and of the web pages, and the start
// and end that the two desktop programs share (desktop_program.h). The top
// floor: may use every other.
//
// The start and end of the game and the editor on the desktop: the command
// line, the remembered settings, the SDL host, and the program itself.
#pragma once

namespace bz {

struct DesktopProgram {
  const char* name;   // "blokzap" or "blokzap-editor"
  const char* title;  // of the window
  bool editor;        // which window of the settings file is this one's
  const char* saves;  // the data file it writes (BLOKZAP.SCO, BOARDS.DAT)
  void (*run)();      // the program; returns or ends through the host
};

int RunDesktopProgram(int argc, char** argv, const DesktopProgram& program);

}  // namespace bz
