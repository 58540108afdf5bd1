// The body of every fuzz target: one reader of outside data fed through the
// headless host's files, then, where the data can be drawn, drawn. The
// fuzzers call these, and the suite replays the saved regression cases
// through them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/high_scores.h"
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "fuzz_support.h"
#include "game/board.h"
#include "game/field.h"
#include "gfx/backdrop.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "text/print.h"

namespace bz::fuzz {

inline Outcome FuzzPalette(const uint8_t* data, size_t size) {
  return RunOnHost("BLOKZAP.PAL", data, size, [](HeadlessHost&) {
    InitGraphics();
    LoadPalette();
    FadeOut(0);
    FadeIn(0);
  });
}

inline Outcome FuzzPicture(const uint8_t* data, size_t size) {
  return RunOnHost("APPLE.SPR", data, size, [](HeadlessHost&) {
    InitGraphics();
    Picture pic = LoadSingleSpr("APPLE.SPR");
    PutPicture(pic, 50, 20, 189, 84);
    gfx.blit_mode = 2;
    PutPicture(pic, 300, 190, 23, 15);  // doubled, running off the screen
    gfx.blit_mode = 0;
    gfx.applepic = pic;
    DrawApple(30, 131);
    DrawApple(290, 170);
  });
}

inline Outcome FuzzBlockSets(const uint8_t* data, size_t size) {
  return RunOnHost("BLOCKS0.SPR", data, size, [data, size](HeadlessHost& h) {
    for (int n = 1; n < 9; ++n) {
      h.PutFile("BLOCKS" + std::to_string(n) + ".SPR", std::vector<uint8_t>(data, data + size));
    }
    InitGraphics();
    LoadBlockSprites(15);
    field.board_left = 148;
    for (int s = 0; s < 9; ++s) {
      field.sprite_set = static_cast<int16_t>(s);
      for (int16_t v = 0; v < 15; ++v) SetCell(static_cast<int16_t>(1 + v), static_cast<int16_t>(s), v);
    }
    gfx.blit_mode = 2;
    PutPicture(gfx.blockpic[8][14], 153, 75, 9, 9);
    gfx.blit_mode = 0;
  });
}

inline Outcome FuzzTitleStrokes(const uint8_t* data, size_t size) {
  return RunOnHost("TITLE.SQC", data, size, [](HeadlessHost&) {
    InitGraphics();
    PlayTitleLines(0, -70, 3);
    PlayTitleLines(110, 50, 0);
  });
}

inline Outcome FuzzFont(const uint8_t* data, size_t size) {
  return RunOnHost("BLOKZAP.FNT", data, size, [](HeadlessHost&) {
    InitGraphics();
    LoadFont("BLOKZAP.FNT", txt.font);
    SetFont(txt.font);
    txt.base_colour = 56;
    PrintFnt(6, 66, "#8c#15pPOINTS:#56p%lu\n#15pLINES :#56p%u", 123456ul, 42u);
    PrintFnt(300, 195, "#0c#32pEDGE %s", "TEXT AT THE CORNER");
    DrawText(0, 0, "ABC xyz 0123 #%");
    SetPen(-1);
    SetPaper(-1);
    DrawChar(310, 190, 'W');
    TextWidth("WIDTH");
  });
}

inline Outcome FuzzZones(const uint8_t* data, size_t size) {
  return RunOnHost("BOARDS.DAT", data, size, [](HeadlessHost& h) {
    InitGraphics();
    LoadFixtureFontAndBlocks(h);
    LoadZones();
    field.board_columns = 17;
    field.board_left = 148;
    field.sprite_set = 8;
    for (int16_t z = 0; z < 3; ++z) {
      field.zone = z;
      SetupZone();
    }
    field.zone = 99;
    SetupZone();
    DrawZoneThumbnail(105, 7, 0);
    SaveZones();
    LoadZones();
  });
}

inline Outcome FuzzHighScores(const uint8_t* data, size_t size) {
  return RunOnHost("BLOKZAP.SCO", data, size, [](HeadlessHost& h) {
    InitGraphics();
    LoadFixtureFontAndBlocks(h);
    LoadHighScores();
    // Ends the high-score screen's wait; timed, since the wait first
    // flushes the keys typed before it.
    h.After(1000).Key(0x1C0D);
    ShowHighScores();
    field.score = 4000000000u;
    field.zone = 3;
    field.set_choice = 2;
    h.Type("%S%N #12p").Key(0x1C0D);
    EnterHighScore();
    LoadHighScores();
  });
}

}  // namespace bz::fuzz
