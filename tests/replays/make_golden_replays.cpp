// Makes the golden recordings the suite plays back (replay_golden_test):
// whole runs scripted on the headless host with the built data files, each
// written as NAME.bzrec beside NAME.txt, what `--verify` prints for it.
//
//   blokzap-golden-replays DIR
//   blokzap-golden-replays --fuzz-seeds DIR   (the seeds of replay_fuzz)
//
// zone:   a game (set 1, with a mouse driver) that completes its first zone
//         and plays on in the second; the table is out of its reach.
// record: a game (set 3, no mouse) that completes its first zone quickly and
//         ends with a new record and a typed name.
// editor: the zone editor stores blocks into a zone and saves the table.
//
// The games find their moves by trying: for each piece every turn and
// shift is played from the start of the run, and the one that completes
// the zone, else one that leaves the target's row open and the stack low,
// is kept. Runs are deterministic, so the same moves give the same run.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/game_watch.h"
#include "game/field.h"
#include "input/keys.h"
#include "support/fixture_files.h"
#include "support/replay_support.h"

namespace bz {
namespace {

using replay_support::RecordedRun;

constexpr uint16_t kKeyDigit[4] = {0, 0x0231, 0x0332, 0x0433};
constexpr int kDrops = 25;  // Down presses: enough to land from the top

struct Move {
  int turns = 0;  // Up presses
  int shift = 0;  // Left (below 0) or Right presses
};

struct GamePlan {
  int set = 1;
  bool mouse = false;
  std::vector<uint8_t> scores;  // BLOKZAP.SCO to start from; empty: the delivered one
  std::vector<Move> moves;
};

void PrepareHost(HeadlessHost& h, const GamePlan& plan) {
  h.LoadFolder(BLOKZAP_DATA_DIR);
  h.mouse_installed = plan.mouse;
  if (!plan.scores.empty()) h.PutFile("BLOKZAP.SCO", plan.scores);
}

// The high scores, the title menu, then each piece moved and dropped.
void ScriptGame(HeadlessHost& h, const GamePlan& plan) {
  h.After(1000).Key(KEY_SPACE);
  h.Keys({kKeyDigit[plan.set], KEY_ENTER});
  for (const Move& m : plan.moves) {
    // The next piece's keys come after the landing's flush of the keyboard.
    h.After(300);
    for (int i = 0; i < m.turns; ++i) h.Key(KEY_UP);
    for (int i = 0; i < m.shift; ++i) h.Key(KEY_RIGHT);
    for (int i = 0; i < -m.shift; ++i) h.Key(KEY_LEFT);
    for (int i = 0; i < kDrops; ++i) h.Key(KEY_DOWN);
  }
}

struct Trial {
  bool zone_done = false;
  bool target_open = false;  // every gap of the target's row open from above
  int top = 0;               // the highest row holding a landed block
};

Trial Try(const GamePlan& plan) {
  HeadlessHost h;
  PrepareHost(h, plan);
  ScriptGame(h, plan);
  h.idle_limit_ms = 1500;
  replay_support::Record("blokzap", h);
  Trial t;
  t.zone_done = field.zone != 0;
  // Rows 0..4 hold the next piece, which is still falling.
  t.top = 20;
  for (int row = 5; row < 20 && t.top == 20; ++row)
    for (int col = 1; col <= 15; ++col)
      if (field.board[col][row] >= 0) t.top = row;
  t.target_open = true;
  const int target = field.target_row;
  for (int col = 1; col <= 15; ++col) {
    if (field.board[col][target] >= 0) continue;
    for (int row = 5; row < target; ++row) t.target_open = t.target_open && field.board[col][row] < 0;
  }
  return t;
}

// Adds moves to plan until its first zone is completed.
void CompleteFirstZone(GamePlan& plan) {
  for (int piece = 0; piece < 12; ++piece) {
    std::optional<Move> best;
    int best_top = -1;
    for (int turns = 0; turns < 4; ++turns) {
      for (int shift = -7; shift <= 7; ++shift) {
        GamePlan trial = plan;
        trial.moves.push_back({turns, shift});
        const Trial t = Try(trial);
        if (t.zone_done) {
          plan.moves.push_back({turns, shift});
          std::printf("  zone completed with piece %d\n", piece + 1);
          return;
        }
        if (t.target_open && t.top > best_top) {
          best = Move{turns, shift};
          best_top = t.top;
        }
      }
    }
    if (!best) break;
    plan.moves.push_back(*best);
  }
  std::fprintf(stderr, "no moves complete the first zone\n");
  std::exit(1);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// NAME.bzrec and NAME.txt, when the run ended and plays back.
void Save(const std::string& dir, const std::string& name, const std::string& program,
          const RecordedRun& run) {
  if (!run.ended) {
    std::fprintf(stderr, "%s: the run did not end; its script is short\n", name.c_str());
    std::exit(1);
  }
  replay_support::PlayedRun played =
      replay_support::Play(program, run.bytes, {nullptr, replay_support::FolderFiles()});
  if (!played.played || played.end.kind != replay::PlaybackEnd::Kind::kAgreed) {
    std::fprintf(stderr, "%s: does not play back: %s%s\n", name.c_str(),
                 played.problem_message.c_str(), played.end.message.c_str());
    std::exit(1);
  }
  std::string text;
  for (const std::string& note : played.notes)
    if (IsGameNote(note)) text += note + "\n";
  text += "replay verified\n";
  const std::string base = dir + "/" + name;
  if (!WriteFile(base + ".bzrec", std::string(run.bytes.begin(), run.bytes.end())) ||
      !WriteFile(base + ".txt", text)) {
    std::fprintf(stderr, "%s cannot be written\n", base.c_str());
    std::exit(1);
  }
  std::printf("%s.bzrec: %zu bytes, exit code %d\n%s", base.c_str(), run.bytes.size(),
              run.exit_code, text.c_str());
}

// After the first zone: the SECONDS and BONUS wait, a few pieces of the
// second zone, Esc, the wait after the game-over sweep.
void ScriptAfterZone(HeadlessHost& h, int pieces) {
  h.After(1500).Key(KEY_SPACE);
  for (int i = 0; i < pieces; ++i) {
    h.After(300);
    for (int d = 0; d < kDrops; ++d) h.Key(KEY_DOWN);
  }
  h.After(400).Key(KEY_ESC);
  h.After(3000).Key(KEY_SPACE);
}

// The next cycle: its high scores, then Esc on the title menu.
void ScriptLeave(HeadlessHost& h) { h.After(1000).Key(KEY_SPACE).After(200).Key(KEY_ESC); }

void MakeZoneGame(const std::string& dir) {
  std::printf("zone:\n");
  GamePlan plan;
  plan.set = 1;
  plan.mouse = true;
  std::vector<fixture::ScoreRow> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({std::to_string(900000 - 80000 * i), "CHAMPION", 9, 0});
  plan.scores = fixture::ScoreFile(rows);
  CompleteFirstZone(plan);
  HeadlessHost h;
  PrepareHost(h, plan);
  ScriptGame(h, plan);
  ScriptAfterZone(h, 2);
  ScriptLeave(h);
  Save(dir, "zone", "blokzap", replay_support::Record("blokzap", h));
}

void MakeRecordGame(const std::string& dir) {
  std::printf("record:\n");
  GamePlan plan;
  plan.set = 3;
  CompleteFirstZone(plan);
  HeadlessHost h;
  PrepareHost(h, plan);
  ScriptGame(h, plan);
  ScriptAfterZone(h, 0);
  h.Type("replay bot\n");
  ScriptLeave(h);
  RecordedRun run = replay_support::Record("blokzap", h);
  bool record = false;
  for (const std::string& note : run.notes) record = record || note.rfind("record: ", 0) == 0;
  if (!record) {
    std::fprintf(stderr, "record: the game set no record\n");
    std::exit(1);
  }
  Save(dir, "record", "blokzap", run);
}

void MakeEditorRun(const std::string& dir) {
  std::printf("editor:\n");
  HeadlessHost h;
  h.LoadFolder(BLOKZAP_DATA_DIR);
  h.mouse_installed = true;
  // A pause after each click, so that the keyboard (asked first) cannot
  // overtake it.
  auto click = [&h](int x, int y, int button = 0) { h.Click(x, y, button).After(40); };
  auto cell = [&click](int row, int col, int button = 0) {
    click(54 + 9 * col + 4, 102 + 9 * row + 4, button);
  };
  h.After(500);
  h.Key(KEY_RIGHT);   // zone 2
  click(12, 8 + 18 * 3 + 9);  // sprite 3
  for (int col = 0; col < 15; col += 2) cell(2, col);
  cell(2, 4, 1);      // the right button empties a cell again
  click(31, 8 + 18 * 2 + 9);  // sprite 12
  cell(3, 7);
  click(250, 15);     // ADD: the grid into zone 2
  h.After(300).Key(KEY_ESC).After(300).Key(0x1579);  // leave, and yes, save
  RecordedRun run = replay_support::Record("blokzap-editor", h);
  Save(dir, "editor", "blokzap-editor", run);
}

// The seeds of the replay fuzz target: short runs on the tests' own data
// folder (which the target plays against), as records to be framed (first
// byte 1) and as a whole file (first byte 0).
void MakeFuzzSeeds(const std::string& dir) {
  auto seed = [&dir](const std::string& name, uint8_t mode, const std::vector<uint8_t>& bytes) {
    std::string out(1, static_cast<char>(mode));
    out.append(bytes.begin(), bytes.end());
    if (!WriteFile(dir + "/" + name, out)) std::exit(1);
    std::printf("%s/%s: %zu bytes\n", dir.c_str(), name.c_str(), out.size());
  };
  HeadlessHost game;
  fixture::PutDataFolder(game);
  game.mouse_installed = true;
  game.After(1000).Key(KEY_SPACE).Keys({kKeyDigit[2], KEY_ENTER});
  for (int i = 0; i < kDrops; ++i) game.Key(KEY_DOWN);
  game.After(300).Keys({KEY_UP, KEY_LEFT, KEY_SMALL_P}).After(300).Key(KEY_SPACE);
  game.After(300).Key(KEY_ESC).After(3000).Key(KEY_SPACE).Type("fuzz\n");
  ScriptLeave(game);
  const RecordedRun run = replay_support::Record("blokzap", game);
  const replay::Recording recording = replay::Recording::Parse(run.bytes);
  seed("game-records", 1, recording.stream());
  seed("game-file", 0, run.bytes);
}

}  // namespace
}  // namespace bz

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--fuzz-seeds") {
    bz::MakeFuzzSeeds(argv[2]);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR (the golden recordings, tests/replays)\n", argv[0]);
    return 2;
  }
  if (!bz::replay_support::GameDataBuilt()) {
    std::fprintf(stderr, "the data files have not been built (%s)\n", BLOKZAP_DATA_DIR);
    return 1;
  }
  bz::MakeZoneGame(argv[1]);
  bz::MakeRecordGame(argv[1]);
  bz::MakeEditorRun(argv[1]);
  return 0;
}
