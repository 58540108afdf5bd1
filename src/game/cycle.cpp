// The program's start-up and its endless cycle: high scores, title menu,
// one game, the game-over sweep and the high-score entry.
#include "game/cycle.h"

#include "data/high_scores.h"
#include "data/zones.h"
#include "game/board.h"
#include "game/field.h"
#include "game/flow.h"
#include "game/game_over.h"
#include "game/high_score_screens.h"
#include "game/play.h"
#include "game/title_menu.h"
#include "gfx/backdrop.h"
#include "gfx/graphics.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "text/font.h"

namespace bz {

void StartUp() {
  BreakCheckOn();
  DelayMs(10);
  InitGraphics();
  LoadPalette();

  // The title picture is shown once and not kept.
  Picture title = LoadSingleSpr("TITLE.SPR");
  FadeOut(0);
  PutPicture(title, 50, 20, 189, 84);
  FadeIn(0);
  Release(title.pixels);
  PlayTitleLines(0, -70, 3);

  // Everything else is loaded while the title stays on the screen.
  LoadZones();
  inp.mouse_present = MouseStart(0);  // a missing mouse is no failure
  LoadProgramFont();
  gfx.p_arrow = LoadSingleSpr("P_ARROW.SPR");
  gfx.n_arrow = LoadSingleSpr("N_ARROW.SPR");
  LoadBlockSprites(15);
  gfx.applepic = LoadSingleSpr("APPLE.SPR");
  // The well: 15 playable columns between two walls.
  field.board_columns = 17;
  FadeOut(0);
}

void PlayGame() {
  // The table is read anew each time, so the last game's entry is shown.
  LoadHighScores();
  ShowHighScores();
  TitleMenu();
  DrawBackdrop();
  SetupZone();
  FadeIn(30);
  PlayLoop();
  DelayMs(700);
  FlushKeys();
  GameOverSweep();
  EnterHighScore();
}

void RunBlokzap() {
  StartUp();
  for (;;) PlayGame();
}

}  // namespace bz
