// What must always hold while the game or the zone editor runs on fuzzed
// input. StreamHost calls these at every look at the input, at the play
// loop's clock and pace calls, when a game screen is drawn and when a file
// is written; a broken promise throws Broken with what was seen.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/zones.h"
#include "editor/zone_editor.h"
#include "fuzz_support.h"
#include "game/board.h"
#include "game/field.h"
#include "game/flow.h"
#include "gfx/graphics.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "stream_host.h"
#include "text/font.h"

// The checks are no part of what the fuzzer explores: they get no coverage
// of their own, which would only cost time and lead it astray.
#if defined(__clang__)
#define BZ_CHECK_CODE __attribute__((no_sanitize("coverage")))
#else
#define BZ_CHECK_CODE
#endif

namespace bz::fuzz {

enum class Program { Game, Editor };

// What a run went through: the seeds' tests hold them to what their names say.
struct RunStats {
  int starts = 0;           // the program started (1 + restarts)
  int games = 0;            // game screens drawn
  int games_over = 0;       // games that reached their end
  int most_lines = 0;       // the most rows one game removed
  int zones_completed = 0;  // targets whose row was removed
  int records = 0;          // BLOKZAP.SCO written
  int zone_saves = 0;       // BOARDS.DAT written
  uint64_t virtual_ms = 0;
  uint64_t looks = 0;
};

// ---- The parts the design fixes ------------------------------------------------------
inline constexpr int kWellLeft = 1, kWellRight = 15, kWellRows = 20, kWallRight = 16, kFloorRow = 20;
// Blocks of each piece kind 0..14 (the shape table).
inline constexpr int kBlocksOfKind[15] = {4, 4, 4, 4, 4, 4, 4, 5, 2, 3, 3, 1, 2, 2, 5};
// The zone editor: work-grid cell (r, c) is board cell (c + 6, r + 10); the
// thumbnail of the zone edited has its top-left corner at (105, 7).
inline constexpr int kGridColumn = 6, kGridRow = 10;
inline constexpr int kThumbX = 105, kThumbY = 7;

BZ_CHECK_CODE inline bool IsBlock(int v) { return v >= 0 && v <= 14; }
BZ_CHECK_CODE inline std::string Cell(int c, int r) { return "(" + std::to_string(c) + ", " + std::to_string(r) + ")"; }

// The value the digits of a score text spell, or -1 when it holds anything
// but 1 to 9 digits.
BZ_CHECK_CODE inline int64_t ScoreTextValue(const char* text, size_t capacity) {
  size_t n = 0;
  int64_t value = 0;
  while (n < capacity && text[n] != '\0') {
    if (text[n] < '0' || text[n] > '9') return -1;
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  return n >= 1 && n <= 9 ? value : -1;
}

// The table as the game keeps it: score texts of 1..9 digits, best first
// (equal scores in any order), names and scores terminated in their fields.
BZ_CHECK_CODE inline void CheckScoreTableInOrder(const HighScoreTable& table, const char* where) {
  int64_t above = INT64_MAX;
  for (int i = 0; i < 10; ++i) {
    const HighScoreEntry& row = table.high_scores[i];
    if (std::memchr(row.score_text, 0, sizeof row.score_text) == nullptr ||
        std::memchr(row.name, 0, sizeof row.name) == nullptr) {
      Fail(std::string(where) + ": row " + std::to_string(i) + " is not terminated");
    }
    const int64_t value = ScoreTextValue(row.score_text, sizeof row.score_text);
    if (value < 0) Fail(std::string(where) + ": score of row " + std::to_string(i) + " is \"" + row.score_text + "\"");
    if (value > above) Fail(std::string(where) + ": row " + std::to_string(i) + " scores above the row before it");
    above = value;
  }
}

// The rows of a BLOKZAP.SCO, read independently of the game: exactly ten,
// with nothing after them. Fails on a file that is cut short or too long.
BZ_CHECK_CODE inline HighScoreTable ParseScoreFile(const std::vector<uint8_t>& bytes) {
  HighScoreTable table;
  size_t at = 0;
  auto word = [&]() -> uint16_t {
    if (at + 2 > bytes.size()) Fail("BLOKZAP.SCO ends inside a row");
    uint16_t w = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    return w;
  };
  auto text = [&](char* field, size_t capacity) {
    const uint16_t length = word();
    if (length > capacity - 1) Fail("BLOKZAP.SCO holds a text of " + std::to_string(length) + " characters");
    if (at + length > bytes.size()) Fail("BLOKZAP.SCO ends inside a text");
    std::memcpy(field, bytes.data() + at, length);
    field[length] = '\0';
    at += length;
  };
  for (HighScoreEntry& row : table.high_scores) {
    text(row.score_text, sizeof row.score_text);
    text(row.name, sizeof row.name);
    row.zone_no = static_cast<int16_t>(word());
    row.set_no = static_cast<int16_t>(word());
  }
  if (at != bytes.size()) Fail("BLOKZAP.SCO has " + std::to_string(bytes.size() - at) + " bytes after its ten rows");
  return table;
}

BZ_CHECK_CODE inline bool SameScoreTable(const HighScoreTable& a, const HighScoreTable& b) {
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

// Every cell of the well holds empty, a block or the target, at most one
// target; every wall and floor cell holds `wall`, and the storage past them
// holds 0 (the game never touches it).
BZ_CHECK_CODE inline void CheckBoardCells(int wall) {
  int targets = 0;
  for (int c = 0; c < kBoardStorageColumns; ++c) {
    for (int r = 0; r < kBoardStorageRows; ++r) {
      const int v = field.board[c][r];
      const bool well = c >= kWellLeft && c <= kWellRight && r < kWellRows;
      const bool walls = ((c == 0 || c == kWallRight) && r < kWellRows) || (c < kWallRight && r == kFloorRow);
      if (well) {
        if (v == CELL_TARGET) {
          ++targets;
        } else if (v != CELL_EMPTY && !IsBlock(v)) {
          Fail("well cell " + Cell(c, r) + " holds " + std::to_string(v));
        }
      } else if (walls ? v != wall : v != 0) {
        Fail((walls ? "wall or floor cell " : "board cell past the well ") + Cell(c, r) + " holds " + std::to_string(v));
      }
    }
  }
  if (targets > 1) Fail(std::to_string(targets) + " targets in the well");
}

// Runs body with the whole program state and the screen put back afterwards,
// so a check can use the game's own routines without the run noticing. A
// fatal exit inside is a fault.
template <typename Body>
BZ_CHECK_CODE void InSandbox(const char* what, Body body) {
  struct Saved {
    GfxState g = gfx;
    TextState t = txt;
    InputState i = inp;
    ZoneTable z = zt;
    HighScoreTable h = hs;
    FieldState f = field;
    FlowState fl = flow;
    EditorState e = ed;
    std::vector<uint8_t> screen{Vga(), Vga() + Host::kScreenBytes};
    ~Saved() {
      gfx = g, txt = t, inp = i, zt = z, hs = h, field = f, flow = fl, ed = e;
      std::memcpy(Vga(), screen.data(), screen.size());
    }
  } saved;
  try {
    body();
  } catch (const ExitCalled& e) {
    Fail(std::string(what) + " ended the program with code " + std::to_string(e.code));
  }
}

class ProgramChecker : public ProgramWatcher {
 public:
  // tamper, when given, runs before every check: the checks' own tests
  // break the program's state with it.
  ProgramChecker(Program program, RunStats& stats, std::function<void()> tamper = {})
      : program_(program), stats_(stats), tamper_(std::move(tamper)) {}

  // A new start of the program: nothing of the last run is assumed.
  BZ_CHECK_CODE void Started() {
    walls_up_ = false;
    in_game_ = false;
    ++stats_.starts;
  }

  // ---- ProgramWatcher ----------------------------------------------------------------
  BZ_CHECK_CODE void Looked(Look look) override {
    Tamper();
    // The button counts are only asked right after a look at the keyboard
    // (PollInput), with nothing done between: that look has checked.
    if (look == Look::Buttons) return;
    if (program_ == Program::Editor) {
      CheckEditor(look == Look::Position);
      return;
    }
    CheckGameTables();
    CheckBoard();
    if (!in_game_) return;
    if (flow.game_over != 0 && !over_seen_) {
      over_seen_ = true;
      ++stats_.games_over;
    }
    CheckCounters();
    if (InPlay()) {
      CheckTarget();
      CheckPiece(false);
    }
  }

  BZ_CHECK_CODE void FallStepClock() override {
    Tamper();
    if (program_ != Program::Game || !InPlay()) return;
    CheckPiece(false);
    CheckEmptyCellsAreBlack();
  }

  BZ_CHECK_CODE void PollEnded() override {
    Tamper();
    if (program_ != Program::Game || !InPlay()) return;
    CheckPiece(true);
  }

  BZ_CHECK_CODE void GameScreen() override {
    Tamper();
    if (program_ != Program::Game) Fail("the zone editor drew the game screen");
    // The title menu gave every counter its start value.
    Check(field.score == 0 && field.lines == 0 && field.blocks == 1 && field.level == 0 &&
              field.sprite_set == 8 && field.target_phase == 0 && flow.game_over == 0,
          "a game begins without the counters' start values");
    Check(field.board_left == 148 && field.board_columns == 17, "a game begins with the well elsewhere");
    Check((field.set_choice == 1 && field.piece_kinds == 7) || (field.set_choice == 2 && field.piece_kinds == 12) ||
              (field.set_choice == 3 && field.piece_kinds == 15),
          "a game begins with a block set the menu does not offer");
    Check(field.zone >= 0 && field.zone <= 9, "a game begins past the tenth zone");
    in_game_ = true;
    last_score_ = 0;
    last_lines_ = 0;
    last_blocks_ = 1;
    last_bonus_ = 0;
    target_was_up_ = false;
    over_seen_ = false;
    ++stats_.games;
  }

  BZ_CHECK_CODE void FileWritten(const std::string& name, const std::vector<uint8_t>& bytes) override {
    Tamper();
    if (program_ == Program::Game && name == "BLOKZAP.SCO") {
      CheckSavedScores(bytes);
    } else if (program_ == Program::Editor && name == "BOARDS.DAT") {
      CheckSavedZones(bytes);
    } else {
      Fail("the program wrote " + name);
    }
  }

  // ---- The game ------------------------------------------------------------------------
  // Between the game screen and the end of the game the well is in play:
  // a target is up, and a piece falls in it.
  BZ_CHECK_CODE bool InPlay() const { return in_game_ && flow.game_over == 0; }

  BZ_CHECK_CODE void CheckGameTables() const {
    Check(zt.zone_count >= 0 && zt.zone_count <= kMaxZones, "zone_count outside 0..100");
    CheckScoreTableInOrder(hs, "the high-score table");
    Check(field.sound_on == 0 || field.sound_on == 1, "sound_on is neither 0 nor 1");
  }

  // The walls and the floor are all 0 until the first zone is laid out, and
  // all 1 from then on.
  BZ_CHECK_CODE void CheckBoard() {
    const int wall = walls_up_ ? 1 : field.board[0][0];
    if (wall != 0 && wall != 1) Fail("wall cell (0, 0) holds " + std::to_string(wall));
    CheckBoardCells(wall);
    walls_up_ = wall == 1;
  }

  // Score, lines and blocks only grow in a game; the level and the sprite
  // set follow the lines; the score is 10 a piece dealt after the first,
  // 100 a line and the zone bonuses, which only grow.
  BZ_CHECK_CODE void CheckCounters() {
    Check(field.score >= last_score_, "the score went down");
    Check(field.lines >= last_lines_, "lines went down");
    Check(field.blocks >= last_blocks_, "blocks went down");
    const int64_t bonus = int64_t{field.score} - 10 * (int64_t{field.blocks} - 1) - 100 * int64_t{field.lines};
    if (bonus < last_bonus_) {
      Fail("the score is " + std::to_string(field.score) + " after " + std::to_string(field.blocks) + " pieces, " +
           std::to_string(field.lines) + " lines and bonuses of " + std::to_string(last_bonus_));
    }
    last_score_ = field.score;
    last_lines_ = field.lines;
    last_blocks_ = field.blocks;
    last_bonus_ = bonus;
    if (field.lines > stats_.most_lines) stats_.most_lines = field.lines;
    const int steps = field.lines / 5;
    if (field.level != steps % 11 || field.sprite_set != (8 + steps) % 9) {
      Fail("level " + std::to_string(field.level) + " and sprite set " + std::to_string(field.sprite_set) + " after " +
           std::to_string(field.lines) + " lines");
    }
  }

  // In play the target is where the game says, inside the band it is put in
  // and below, and it is the only one; without it no cell holds one.
  BZ_CHECK_CODE void CheckTarget() {
    // The zone played is one of the table, or of the menu's first ten (the
    // menu's prompt holds what was typed there, so only in play).
    const int last_zone = zt.zone_count - 1 > 9 ? zt.zone_count - 1 : 9;
    Check(field.zone >= 0 && field.zone <= last_zone, "zone outside the table and the menu's ten");
    int targets = 0;
    for (int c = kWellLeft; c <= kWellRight; ++c)
      for (int r = 0; r < kWellRows; ++r) targets += field.board[c][r] == CELL_TARGET;
    if (field.target_phase == 0) {
      Check(targets == 0, "a target in the well while the game says there is none");
      if (target_was_up_) ++stats_.zones_completed;
      target_was_up_ = false;
      return;
    }
    target_was_up_ = true;
    Check(field.target_phase >= 1 && field.target_phase <= 4, "target_phase outside 0..4");
    Check(field.target_col >= 1 && field.target_col <= 14 && field.target_row >= 10 && field.target_row < kWellRows,
          "the target is outside rows 10..19, columns 1..14");
    Check(field.board[field.target_col][field.target_row] == CELL_TARGET, "the target's cell does not hold it");
    Check(targets == 1, "the target is not the only one");
  }

  // The falling piece: a shape of its kind's blocks, every block inside the
  // well, and once drawn (at the end of every poll) every block in the board.
  BZ_CHECK_CODE void CheckPiece(bool drawn) const {
    const int kind = flow.piece_kind;
    Check(kind >= 0 && kind < field.piece_kinds && flow.next_kind >= 0 && flow.next_kind < field.piece_kinds,
          "a piece kind the block set does not deal");
    const int size = field.piece_size;
    Check(size >= 1 && size <= 4, "piece_size outside 1..4");
    int blocks = 0;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        if (!field.piece[i][j]) continue;
        if (field.piece[i][j] != 1 || i >= size || j >= size) Fail("a piece flag outside its square");
        ++blocks;
        const int c = flow.col + i;
        const int r = flow.row + j;
        if (c < kWellLeft || c > kWellRight || r < 0 || r >= kWellRows) {
          Fail("a block of the piece at " + Cell(c, r) + ", outside the well");
        }
        if (drawn && field.board[c][r] != kind) {
          Fail("the piece's cell " + Cell(c, r) + " holds " + std::to_string(field.board[c][r]) + ", not its kind");
        }
      }
    }
    if (blocks != kBlocksOfKind[kind]) Fail("a piece of kind " + std::to_string(kind) + " with " + std::to_string(blocks) + " blocks");
  }

  // The screen shows what the board holds: every empty cell of the well is
  // a black square.
  BZ_CHECK_CODE void CheckEmptyCellsAreBlack() const {
    const uint8_t* screen = Vga();
    for (int c = kWellLeft; c <= kWellRight; ++c) {
      for (int r = 0; r < kWellRows; ++r) {
        if (field.board[c][r] != CELL_EMPTY) continue;
        const int x0 = CellX(static_cast<int16_t>(c));
        const int y0 = CellY(static_cast<int16_t>(r));
        static const uint8_t kBlack[9] = {};
        for (int y = y0; y < y0 + 9; ++y) {
          if (std::memcmp(screen + y * Host::kScreenWidth + x0, kBlack, 9) != 0) {
            Fail("empty cell " + Cell(c, r) + " is not black on the screen");
          }
        }
      }
    }
  }

  // The table the game saved is in order, holds the new record and reads
  // back whole, through an independent reading and the game's own.
  BZ_CHECK_CODE void CheckSavedScores(const std::vector<uint8_t>& bytes) {
    Check(in_game_, "BLOKZAP.SCO written outside a game's end");
    const HighScoreTable written = ParseScoreFile(bytes);
    CheckScoreTableInOrder(written, "the saved high-score table");
    Check(SameScoreTable(written, hs), "BLOKZAP.SCO does not hold the table the game saved");
    bool entered = false;
    for (const HighScoreEntry& row : written.high_scores) {
      entered = entered || (ScoreTextValue(row.score_text, sizeof row.score_text) == field.score &&
                            row.zone_no == field.zone + 1 && row.set_no == field.set_choice - 1);
      for (const char* p = row.name; *p != '\0'; ++p) Check(!(*p >= 'a' && *p <= 'z'), "a saved name in small letters");
    }
    Check(entered, "the new record is not in the saved table");
    InSandbox("reading BLOKZAP.SCO back", [&] {
      LoadHighScores();
      Check(SameScoreTable(hs, written), "the game reads BLOKZAP.SCO back otherwise");
    });
    ++stats_.records;
  }

  // ---- The zone editor ---------------------------------------------------------------
  // The board holds exactly what the editor drew: the palette, the enlarged
  // current sprite and the work grid; the grid only values the editor writes.
  BZ_CHECK_CODE void CheckEditor(bool screen) const {
    Check(zt.zone_count >= 1 && zt.zone_count <= kMaxZones, "zone_count outside 1..100 in the editor");
    Check(ed.edit_zone >= 0 && ed.edit_zone < zt.zone_count, "edit_zone outside the table");
    Check(IsBlock(ed.current_sprite), "the current sprite is none of the 15");
    for (int c = 0; c < kBoardStorageColumns; ++c) {
      for (int r = 0; r < kBoardStorageRows; ++r) {
        int want = 0;
        if (c == 1 && r % 2 == 0 && r < 20) want = r / 2;
        if (c == 3 && r % 2 == 0 && r < 10) want = 10 + r / 2;
        if (c == 17 && r == 7) want = ed.current_sprite;
        const bool grid = c >= kGridColumn && c < kGridColumn + kZoneColumns && r >= kGridRow && r < kGridRow + kZoneRows;
        if (grid) {
          want = ed.work_grid[r - kGridRow][c - kGridColumn];
          if (want != CELL_EMPTY && !IsBlock(want)) Fail("work grid cell " + Cell(c, r) + " holds " + std::to_string(want));
        }
        if (field.board[c][r] != want) {
          Fail("board cell " + Cell(c, r) + " holds " + std::to_string(field.board[c][r]) + ", the editor drew " +
               std::to_string(want));
        }
      }
    }
    if (screen) CheckEditorScreen();
  }

  // The grid on the screen is the work grid: sprites of BLOCKS8.SPR and
  // outlined empty cells; the middle thumbnail shows the zone edited.
  BZ_CHECK_CODE void CheckEditorScreen() const {
    const uint8_t* screen = Vga();
    for (int r = 0; r < kZoneRows; ++r) {
      for (int c = 0; c < kZoneColumns; ++c) {
        const int v = ed.work_grid[r][c];
        const int x0 = 9 * (kGridColumn + c);
        const int y0 = 12 + 9 * (kGridRow + r);
        for (int y = 0; y < 9; ++y) {
          for (int x = 0; x < 9; ++x) {
            const bool edge = x == 0 || y == 0 || x == 8 || y == 8;
            const int want = v < 0 ? (edge ? 2 : 0) : gfx.blockpic[8][v].pixels[y * 9 + x];
            if (screen[(y0 + y) * Host::kScreenWidth + x0 + x] != want) {
              Fail("work grid cell (" + std::to_string(r) + ", " + std::to_string(c) + ") is drawn otherwise");
            }
          }
        }
        const int zv = zt.zones[ed.edit_zone][r][c];
        const int px = kThumbX + 2 + 2 * c;
        const int py = kThumbY + 29 + 2 * r;
        const int e = IsBlock(zv) ? thumb_colours[zv] : 0;
        const int want[4] = {zv < 0 ? 0 : e - 1, zv < 0 ? 0 : e, zv < 0 ? 0 : e + 1, zv < 0 ? 0 : e + 2};
        const int got[4] = {screen[py * Host::kScreenWidth + px], screen[py * Host::kScreenWidth + px + 1],
                            screen[(py + 1) * Host::kScreenWidth + px], screen[(py + 1) * Host::kScreenWidth + px + 1]};
        if (std::memcmp(want, got, sizeof want) != 0) {
          Fail("the thumbnail of zone " + std::to_string(ed.edit_zone + 1) + " differs at (" + std::to_string(r) +
               ", " + std::to_string(c) + ")");
        }
      }
    }
  }

  // What the editor saved is the table it holds, and the game takes it: its
  // loader reads it back, and every zone of it lays out with a target.
  BZ_CHECK_CODE void CheckSavedZones(const std::vector<uint8_t>& bytes) {
    const int count = zt.zone_count;
    Check(count >= 1 && count <= kMaxZones, "BOARDS.DAT saved with no zone or more than 100");
    if (bytes.size() != 2 + 300 * static_cast<size_t>(count)) {
      Fail("BOARDS.DAT of " + std::to_string(count) + " zones saved in " + std::to_string(bytes.size()) + " bytes");
    }
    Bytes in(bytes.data(), bytes.size());
    Check(static_cast<int16_t>(in.Word()) == count, "BOARDS.DAT's count is not the editor's");
    for (int z = 0; z < count; ++z)
      for (int r = 0; r < kZoneRows; ++r)
        for (int c = 0; c < kZoneColumns; ++c) {
          const int16_t v = static_cast<int16_t>(in.Word());
          if (v != CELL_EMPTY && !IsBlock(v)) Fail("BOARDS.DAT saved with a cell of " + std::to_string(v));
          if (v != zt.zones[z][r][c]) Fail("BOARDS.DAT differs from the editor's zone " + std::to_string(z + 1));
        }
    const ZoneTable edited = zt;
    InSandbox("the game loading the saved BOARDS.DAT", [&] {
      LoadZones();
      Check(zt.zone_count == count, "the game reads another count from BOARDS.DAT");
      for (int z = 0; z < kMaxZones; ++z)
        for (int r = 0; r < kZoneRows; ++r)
          for (int c = 0; c < kZoneColumns; ++c) {
            const int16_t want = z < count ? edited.zones[z][r][c] : CELL_EMPTY;
            if (zt.zones[z][r][c] != want) Fail("the game reads zone " + std::to_string(z + 1) + " otherwise");
          }
      // Each zone as a game lays it out.
      field = FieldState{};
      field.board_columns = 17;
      field.board_left = 148;
      field.sprite_set = 0;
      for (int z = 0; z < count; ++z) {
        field.zone = static_cast<int16_t>(z);
        SetupZone();
        CheckBoardCells(1);
        Check(field.target_phase == 1 && field.board[field.target_col][field.target_row] == CELL_TARGET,
              "a saved zone gets no target in the game");
        for (int r = 0; r < kZoneRows; ++r)
          for (int c = 0; c < kZoneColumns; ++c) {
            const int v = field.board[c + 1][r + 10];
            if (v != edited.zones[z][r][c] && v != CELL_TARGET) Fail("the game lays zone " + std::to_string(z + 1) + " out otherwise");
          }
      }
    });
    ++stats_.zone_saves;
  }

 private:
  BZ_CHECK_CODE void Tamper() {
    if (tamper_) tamper_();
  }

  Program program_;
  RunStats& stats_;
  std::function<void()> tamper_;
  bool walls_up_ = false;
  bool in_game_ = false;
  bool target_was_up_ = false;
  bool over_seen_ = false;
  uint32_t last_score_ = 0;
  uint16_t last_lines_ = 0;
  uint16_t last_blocks_ = 0;
  int64_t last_bonus_ = 0;
};

}  // namespace bz::fuzz
