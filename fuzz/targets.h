// The body of every fuzz target: one data file of the game made of the fuzz
// input, read by its reader, checked against what the reader must make of
// those bytes, and then drawn wherever the game or the zone editor draws
// that data. The other files are the valid fixture files of the tests. The
// fuzzers call these, and the suite replays the saved regression cases
// through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "fuzz_support.h"
#include "game/board.h"
#include "game/field.h"
#include "game/flow.h"
#include "game/high_score_screens.h"
#include "game/lines.h"
#include "game/play.h"
#include "game/target.h"
#include "game/title_menu.h"
#include "gfx/backdrop.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/buttons.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "support/replay_support.h"
#include "text/font.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz::fuzz {

// A key for a wait that first empties the keyboard (WaitKeyOrClick, the
// zone's SECONDS box): it comes long after the keys before it were used, so
// the wait's flush cannot take it. Without a mouse the wait jumps the
// virtual clock to it at once.
constexpr uint32_t kAfterFlushMs = 100000;
constexpr uint16_t kSmallY = 0x1579;
constexpr uint16_t kDigit1 = 0x0231;

// What every target loads before its own file, in the start-up's order.
inline void LoadPaletteAndFont() {
  InitGraphics();
  LoadPalette();
  txt.font.fontptr = nullptr;
  LoadFont("BLOKZAP.FNT", txt.font);
  SetFont(txt.font);
  txt.base_colour = 56;
}

inline void LoadPictures() {
  gfx.p_arrow = LoadSingleSpr("P_ARROW.SPR");
  gfx.n_arrow = LoadSingleSpr("N_ARROW.SPR");
  LoadBlockSprites(15);
  gfx.applepic = LoadSingleSpr("APPLE.SPR");
  field.board_columns = 17;
}

// ---- BLOKZAP.PAL ---------------------------------------------------------------------
inline Outcome FuzzPalette(const uint8_t* data, size_t size) {
  return RunOnHost({"BLOKZAP.PAL"}, data, size, {}, [&](HeadlessHost& h) {
    InitGraphics();
    LoadPalette();
    // Every component as stored (green, blue, red), 255 past the end.
    Bytes in(data, size);
    for (int i = 0; i < 256; ++i) {
      int g = in.Byte(), b = in.Byte(), r = in.Byte();
      const uint8_t want[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
      if (std::memcmp(gfx.palette + 3 * i, want, 3) != 0) Fail("palette entry " + std::to_string(i));
    }
    Check(std::memcmp(h.dac, gfx.palette, 768) == 0, "the DAC does not show the palette");
    uint8_t loaded[768];
    std::memcpy(loaded, gfx.palette, sizeof loaded);
    FadeOut(0);
    Check(std::memcmp(loaded, gfx.palette, sizeof loaded) == 0, "a fade-out changed the palette");
    FadeIn(30);
    FadeOut(0);
    FadeIn(0);
  });
}

// ---- TITLE.SPR, P_ARROW.SPR, N_ARROW.SPR, APPLE.SPR ---------------------------------------
// The input is every single-picture file at once; each is drawn where and
// at the size the game or the editor draws it.
inline Outcome FuzzPicture(const uint8_t* data, size_t size) {
  return RunOnHost({"TITLE.SPR", "P_ARROW.SPR", "N_ARROW.SPR", "APPLE.SPR"}, data, size, {}, [&](HeadlessHost&) {
    LoadPaletteAndFont();
    // The start-up's title picture, shown once and let go.
    Picture title = LoadSingleSpr("TITLE.SPR");
    Bytes in(data, size);
    CheckPictureRecord(in, title, "TITLE.SPR");
    FadeOut(0);
    PutPicture(title, 50, 20, 189, 84);
    FadeIn(0);
    Release(title.pixels);
    PlayTitleLines(0, -70, 3);

    LoadPictures();
    for (const Picture* p : {&gfx.p_arrow, &gfx.n_arrow, &gfx.applepic}) {
      Bytes again(data, size);
      CheckPictureRecord(again, *p, "a single picture");
    }
    // The game screen with the apple on its bar.
    DrawBackdrop();
    DrawApple(290, 170);  // running off the screen's corner
    // The editor's arrow buttons, plain and pressed in.
    DrawEditorScreen();
    DrawButtonPressed(ed.prev_button);
    DrawButtonPressed(ed.next_button);
    DrawButton(ed.prev_button);
    gfx.blit_mode = 2;
    PutPicture(gfx.applepic, 300, 190, 23, 15);  // doubled, off the screen
    gfx.blit_mode = 0;
  });
}

// ---- BLOCKS0.SPR .. BLOCKS8.SPR ----------------------------------------------------------
inline Outcome FuzzBlockSets(const uint8_t* data, size_t size) {
  return RunOnHost({"BLOCKS0.SPR", "BLOCKS1.SPR", "BLOCKS2.SPR", "BLOCKS3.SPR", "BLOCKS4.SPR", "BLOCKS5.SPR",
                    "BLOCKS6.SPR", "BLOCKS7.SPR", "BLOCKS8.SPR"},
                   data, size, {}, [&](HeadlessHost&) {
    LoadPaletteAndFont();
    LoadZones();
    LoadPictures();
    for (int n = 0; n < 9; ++n) {
      Bytes in(data, size);
      for (int i = 0; i < 15; ++i) {
        CheckPictureRecord(in, gfx.blockpic[n][i], "BLOCKS" + std::to_string(n) + ".SPR sprite " + std::to_string(i));
      }
    }
    // Every sprite of every set in the well and in the preview left of it.
    DrawBackdrop();
    field.board_left = 148;
    for (int s = 0; s < 9; ++s) {
      field.sprite_set = static_cast<int16_t>(s);
      for (int16_t v = 0; v < 15; ++v) SetCell(static_cast<int16_t>(1 + v), static_cast<int16_t>(s), v);
      SetCell(-6, static_cast<int16_t>(1 + s % 4), static_cast<int16_t>(s));
    }
    // A zone with its target, and a full row flashing through random blocks.
    field.sprite_set = 0;
    field.zone = 0;
    SetupZone();
    for (int16_t c = 1; c <= 15; ++c) SetCell(c, 19, static_cast<int16_t>(c - 1));
    CheckLines();
    // The editor's palette of set 8 and its enlarged current sprite.
    field.board_left = 0;
    DrawEditorScreen();
    SelectSprite(14);
  });
}

// ---- TITLE.SQC -------------------------------------------------------------------------
inline Outcome FuzzTitleStrokes(const uint8_t* data, size_t size) {
  return RunOnHost({"TITLE.SQC"}, data, size, {}, [&](HeadlessHost& h) {
    InitGraphics();
    LoadPalette();
    // The start-up's replay waits 3 ms a record and once more after the
    // last whole one (or on the record the end cuts short).
    const uint32_t before = h.Ms();
    PlayTitleLines(0, -70, 3);
    const uint32_t waited = h.Ms() - before;
    if (waited != 3 * (size / 10 + 1)) Fail("the replay waited " + std::to_string(waited) + " ms");
    // The game screen's copy, over the random lines and the boxes.
    gfx.applepic = LoadSingleSpr("APPLE.SPR");
    DrawBackdrop();
    Check(gfx.cur_viewport == 0, "the backdrop left another viewport current");
  });
}

// ---- BLOKZAP.FNT -----------------------------------------------------------------------
inline Outcome FuzzFont(const uint8_t* data, size_t size) {
  static const char* const kShortFont =
      "FILE OPERATION ERROR\nReading the buffer file Font file\nProgram aborted";
  return RunOnHost({"BLOKZAP.FNT"}, data, size, {kShortFont}, [&](HeadlessHost& h) {
    LoadPaletteAndFont();
    // The font as stored: its cell, and its 224 glyphs byte for byte.
    Bytes in(data, size);
    const int16_t width = static_cast<int16_t>(in.Word());
    const int16_t height = static_cast<int16_t>(in.Word());
    Check(txt.font.width == width && txt.font.height == height, "the font's cell is not as stored");
    Check(std::strcmp(txt.font.fontname, "BLOKZAP.FNT") == 0, "the font's name");
    const size_t glyphs = size_t{224} * static_cast<size_t>(width) * static_cast<size_t>(height);
    Check(txt.font.fontptr != nullptr && txt.font.buffer_bytes >= glyphs && size >= 4 + glyphs,
          "a font was taken without all of its glyphs");
    Check(std::memcmp(txt.font.fontptr, data + 4, glyphs) == 0, "the glyphs differ from the file");

    LoadPictures();
    LoadZones();
    // The high-score table, then the title menu: block set 1, zone 1.
    LoadHighScores();
    h.After(kAfterFlushMs).Key(KEY_ENTER);
    ShowHighScores();
    h.Keys({kDigit1, KEY_BACKSPACE, KEY_ENTER});
    TitleMenu();
    // The game screen, its status panel, the clock and the boxes of play.
    DrawBackdrop();
    SetupZone();
    FadeIn(30);
    ShowStatus();
    ShowTime();
    h.After(kAfterFlushMs).Key(KEY_ENTER);
    CompleteZone();
    // A new record: the congratulation and the name prompt.
    field.score = 123456;
    h.Type("zork 99").Keys({KEY_HOME, KEY_DELETE, KEY_END, KEY_CTRL_LEFT, KEY_ENTER});
    EnterHighScore();
    // The editor's labels and a Yes/No question.
    DrawEditorScreen();
    h.Key(kSmallY);
    GetYesNo("DELETE ZONE 12", 60, 76);
    // The glyphs raw and in the solid and shifted colours, at the corners.
    SetPen(-1);
    SetPaper(-1);
    DrawChar(0, 0, ' ');
    DrawChar(310, 190, 255);
    txt.colour_mode = 0;
    PrintFnt(300, 195, "#0c#32pEDGE %s", "\x7f\xff");
    txt.colour_mode = 254;
    DrawText(-5, -3, "ABC xyz 0123 #%");
    TextWidth("WIDTH");
  });
}

// ---- BOARDS.DAT ------------------------------------------------------------------------
// Whether the table holds what a load of the input must give: the count
// brought into 0..100, the counted zones' cells as stored (-1 past the
// end) and every other zone empty.
inline void CheckZoneTable(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  int count = static_cast<int16_t>(in.Word());
  count = count < 0 ? 0 : count > kMaxZones ? kMaxZones : count;
  if (zt.zone_count != count) Fail("zone_count " + std::to_string(zt.zone_count) + ", not " + std::to_string(count));
  for (int z = 0; z < kMaxZones; ++z)
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c) {
        int16_t want = z < count ? static_cast<int16_t>(in.Word()) : int16_t{-1};
        if (zt.zones[z][r][c] != want) {
          Fail("zone " + std::to_string(z) + " cell " + std::to_string(r) + "," + std::to_string(c) +
               " is not as stored");
        }
      }
}

inline Outcome FuzzZones(const uint8_t* data, size_t size) {
  return RunOnHost({"BOARDS.DAT"}, data, size, {}, [&](HeadlessHost& h) {
    // Loaded as at start-up, then played: the last zone of the table (and
    // the empty one past it when the table is not full) set up and its full
    // rows cleared; the last is then completed, which lays out the first.
    LoadPaletteAndFont();
    LoadZones();
    CheckZoneTable(data, size);
    LoadPictures();
    field.board_left = 148;
    field.piece_kinds = 15;
    const int16_t count = zt.zone_count;
    for (int16_t z : {int16_t{99}, static_cast<int16_t>(count > 0 ? count - 1 : 0)}) {
      field.zone = z;
      SetupZone();
      CheckLines();
    }
    h.After(kAfterFlushMs).Key(KEY_ENTER);
    CompleteZone();

    // The zone editor over the same file: a step each way, ADD, DELETE of
    // a zone when more than one is left, NEW while there is room, and SAVE.
    h.mouse_installed = true;
    LoadEditorData();
    CheckZoneTable(data, size);
    FadeOut(0);
    h.Keys({KEY_RIGHT, KEY_LEFT});
    h.Click(250, 15).After(5);  // ADD
    int16_t left = count;
    if (left > 1) {
      h.Click(250, 42).After(5).Key(kSmallY);  // DELETE, yes
      --left;
    }
    if (left < kMaxZones) h.Click(250, 96).After(5);  // NEW
    h.Key(KEY_ESC).Key(kSmallY);  // SAVE, yes
    ZoneEditor();

    // What was saved loads back as the editor left it.
    const ZoneTable edited = zt;
    const size_t saved = h.files["BOARDS.DAT"].size();
    if (saved != 2 + 300u * static_cast<size_t>(edited.zone_count)) {
      Fail("BOARDS.DAT saved with " + std::to_string(saved) + " bytes");
    }
    LoadZones();
    Check(zt.zone_count == edited.zone_count, "the saved count did not load back");
    Check(std::memcmp(zt.zones, edited.zones, sizeof zt.zones) == 0, "the saved zones did not load back");
  });
}

// ---- BLOKZAP.SCO -----------------------------------------------------------------------
// Whether the table holds what a load of the input must give: each text as
// its length word says, its first 9 (score) or 19 (name) characters kept
// and the rest passed over, the zone and set words as stored.
inline void CheckScoreTable(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  auto text = [&in](const char* got, size_t capacity, const char* what, int row) {
    uint16_t length = in.Word();
    std::string want;
    for (uint32_t i = 0; i < length; ++i) {
      int c = in.Byte();
      if (c < 0) break;
      if (want.size() < capacity) want.push_back(static_cast<char>(c));
    }
    if (std::memcmp(got, want.data(), want.size()) != 0 || got[want.size()] != '\0') {
      Fail(std::string(what) + " of row " + std::to_string(row) + " is not as stored");
    }
  };
  for (int i = 0; i < 10; ++i) {
    const HighScoreEntry& row = hs.high_scores[i];
    text(row.score_text, sizeof row.score_text - 1, "the score", i);
    text(row.name, sizeof row.name - 1, "the name", i);
    if (row.zone_no != static_cast<int16_t>(in.Word())) Fail("the zone of row " + std::to_string(i));
    if (row.set_no != static_cast<int16_t>(in.Word())) Fail("the set of row " + std::to_string(i));
  }
}

inline bool SameTable(const HighScoreTable& a, const HighScoreTable& b) {
  for (int i = 0; i < 10; ++i) {
    const HighScoreEntry& x = a.high_scores[i];
    const HighScoreEntry& y = b.high_scores[i];
    if (std::strcmp(x.score_text, y.score_text) != 0 || std::strcmp(x.name, y.name) != 0 ||
        x.zone_no != y.zone_no || x.set_no != y.set_no) {
      return false;
    }
  }
  return true;
}

inline Outcome FuzzHighScores(const uint8_t* data, size_t size) {
  return RunOnHost({"BLOKZAP.SCO"}, data, size, {}, [&](HeadlessHost& h) {
    LoadPaletteAndFont();
    LoadHighScores();
    CheckScoreTable(data, size);
    h.After(kAfterFlushMs).Key(KEY_ENTER);
    ShowHighScores();

    // A score too low for any row leaves the file as it was.
    field.score = 0;
    EnterHighScore();
    Check(h.files["BLOKZAP.SCO"] == std::vector<uint8_t>(data, data + size), "a score of 0 rewrote the file");

    // The highest score there is enters at the top; the table written then
    // loads back as it was, and is shown again.
    field.score = 4000000000u;
    field.zone = 3;
    field.set_choice = 2;
    h.Type("%S%N #12p").Key(KEY_ENTER);
    EnterHighScore();
    Check(std::strcmp(hs.high_scores[0].name, "%S%N #12P") == 0, "the new row is not at the top");
    const HighScoreTable entered = hs;
    LoadHighScores();
    Check(SameTable(hs, entered), "the saved table did not load back");
    h.After(kAfterFlushMs).Key(KEY_ENTER);
    ShowHighScores();
  });
}

// ---- A recorded run ----------------------------------------------------------------------
// The input is a recording file (first byte 0), or (first byte 1) the records
// of one, framed here with a header of the game so that mutations reach the
// playback rather than the checksums. The reader must read a recording it
// calls playable record by record to its end and say what is wrong with any
// other; a playable one is then played (verified) against the tests' data
// folder, which must end, whatever the records make the program do.
inline std::vector<uint8_t> FramedRecords(const uint8_t* data, size_t size) {
  replay::Header header;
  header.program = "blokzap";
  header.watched = true;
  std::vector<uint8_t> file = replay::HeaderBytes(header);
  replay::AppendChunk(file, std::span<const uint8_t>(data, size));
  return file;
}

inline Outcome FuzzReplay(const uint8_t* data, size_t size) {
  Outcome outcome;
  std::vector<uint8_t> file;
  if (size > 0 && data[0] == 1) {
    file = FramedRecords(data + 1, size - 1);
  } else if (size > 0) {
    file.assign(data + 1, data + size);
  }
  const replay::Recording recording = replay::Recording::Parse(file);
  if (!recording.Playable()) {
    if (recording.message().empty()) outcome.fault = "an unplayable recording without a reason";
    return outcome;
  }
  replay::RecordReader reader(recording.stream());
  while (reader.Next()) {
  }
  if (!reader.error().empty()) {
    outcome.fault = "a record of a playable recording does not read: " + reader.error();
    return outcome;
  }
  const std::string& program = recording.header().program;
  if (program != "blokzap" && program != "blokzap-editor") return outcome;
  const replay_support::PlayedRun played =
      replay_support::Play(program, file, {nullptr, replay_support::MapFiles(DataFolder())});
  if (!played.played) outcome.fault = "a playable recording was not played";
  if (played.end.kind != replay::PlaybackEnd::Kind::kAgreed && played.end.message.empty()) {
    outcome.fault = "a playback ended without saying why";
  }
  return outcome;
}

}  // namespace bz::fuzz
