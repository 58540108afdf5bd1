// The hand-made seeds of the whole-program targets, written as a player's
// doings, with what each run reaches at least. blokzap-program-seeds writes
// them into fuzz/seeds/<target>/; the suite checks that the files are these
// streams and that each still reaches what its name says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input_stream.h"
#include "program_checks.h"

namespace bz::fuzz {

struct ProgramSeed {
  std::string target;  // game_fuzz or editor_fuzz
  std::string name;
  std::vector<uint8_t> bytes;
  RunStats least;      // what the run reaches at least (its counts)
};

namespace seed {

constexpr uint16_t k1 = 0x0231, k2 = 0x0332, k3 = 0x0433, kY = 0x1579, kN = 0x316E;
// A pause long enough for the screen before to be up and waiting.
constexpr uint32_t kSettle = 150;

// Keys come after a pause, so that the wait they answer has begun (a key
// typed while a screen is drawn is flushed).
inline StreamWriter& Then(StreamWriter& w, uint16_t key) { return w.Wait(kSettle).Key(key); }

// From the high-score screen into a game of block set `set`, first zone 1.
inline StreamWriter& IntoAGame(StreamWriter& w, uint16_t set) {
  Then(w, KEY_ENTER);
  Then(w, set);
  return Then(w, KEY_ENTER).Wait(600);
}

// The zone editor's controls, in screen pixels.
struct At {
  int x, y;
};
constexpr At kAdd{250, 15}, kDelete{250, 42}, kNew{250, 96}, kClear{250, 120}, kPrevious{220, 149}, kNext{250, 149};
inline At Sprite(int k) { return k < 10 ? At{10, 8 + 18 * k + 5} : At{30, 8 + 18 * (k - 10) + 5}; }
inline At GridCell(int r, int c) { return {54 + 9 * c + 4, 102 + 9 * r + 4}; }
inline StreamWriter& Click(StreamWriter& w, At at, int button = 0) { return w.Wait(40).Click(at.x, at.y, button); }

}  // namespace seed

inline std::vector<ProgramSeed> ProgramSeeds() {
  using namespace seed;
  std::vector<ProgramSeed> seeds;

  {
    // The first piece turned three times and dropped fills the hole of the
    // target's row in zone 1; the bonus makes the game a record.
    StreamWriter w;
    w.Raw(0);  // no mouse
    IntoAGame(w, k1);
    w.Repeat(3, KEY_UP).Repeat(22, KEY_DOWN);
    Then(w, KEY_ENTER);  // the zone's SECONDS and BONUS
    Then(w, KEY_ESC).Wait(2000);
    Then(w, KEY_ENTER);  // after the sweep
    w.Wait(kSettle).Type("zap tester").Key(KEY_ENTER);
    Then(w, KEY_ENTER);
    Then(w, KEY_ESC);
    RunStats least;
    least.starts = 1, least.games = 1, least.games_over = 1, least.most_lines = 1, least.zones_completed = 1;
    least.records = 1;
    seeds.push_back({"game_fuzz", "zone-1-completed-then-a-record-named-zap-tester", w.bytes(), least});
  }
  {
    // With a mouse: a pause ended by a click, the sound switched off, Esc;
    // no record; Esc on the menu ends the program, which starts again for
    // a second game in zone 3 of the extended set.
    StreamWriter w;
    w.Raw(1);
    IntoAGame(w, k3);
    w.Keys({KEY_LEFT, KEY_LEFT, KEY_P}).Wait(1000).Click(100, 100).Wait(300).Key(KEY_S).Wait(800);
    w.Repeat(5, KEY_DOWN).Wait(2500).Key(KEY_ESC).Wait(2000).Click(10, 10);
    w.Wait(kSettle).Click(10, 10);  // the high-score screen
    Then(w, KEY_ESC);
    w.Wait(500);
    Then(w, KEY_ENTER);
    Then(w, k2);
    w.Wait(kSettle).Keys({KEY_BACKSPACE, 0x0433, KEY_ENTER}).Wait(3000);
    w.Keys({KEY_RIGHT, KEY_UP, KEY_UP, KEY_RIGHT, KEY_SMALL_P}).Wait(500).Key(KEY_SPACE).Wait(4000).Key(KEY_ESC);
    RunStats least;
    least.starts = 2, least.games = 2, least.games_over = 1;
    seeds.push_back({"game_fuzz", "mouse-pause-sound-off-esc-then-a-new-start-in-zone-3", w.bytes(), least});
  }
  {
    // The professional set in zone 10, every piece dropped at once until
    // the well is full to the top and the game ends by itself.
    StreamWriter w;
    w.Raw(0);
    Then(w, KEY_ENTER);
    Then(w, k3);
    w.Wait(kSettle).Keys({0x0B30, KEY_HOME, 0x0231, KEY_ENTER}).Wait(600);
    for (int i = 0; i < 40; ++i) w.Repeat(22, KEY_DOWN).Wait(200);
    RunStats least;
    least.starts = 1, least.games = 1, least.games_over = 1;
    seeds.push_back({"game_fuzz", "set-3-zone-10-pieces-dropped-until-the-well-is-full", w.bytes(), least});
  }
  {
    // A new zone with a few blocks, stored with ADD and saved; the editor
    // starts again on the saved file and is left at once.
    StreamWriter w;
    Click(w, kNew);
    Click(w, Sprite(3));
    for (int c = 0; c < 15; c += 2) Click(w, GridCell(9, c));
    Click(w, Sprite(12));
    Click(w, GridCell(5, 7));
    Click(w, GridCell(9, 1), 1);  // a right click on an empty cell
    Click(w, kAdd).Wait(400);
    Then(w, KEY_ESC);
    Then(w, kY);
    w.Wait(500);
    Then(w, KEY_ESC);
    RunStats least;
    least.starts = 2, least.zone_saves = 1;
    seeds.push_back({"editor_fuzz", "new-zone-with-blocks-added-and-saved", w.bytes(), least});
  }
  {
    // Stepping with the keys and the arrows, a block placed and cleared by a
    // right click, CLEAR, a zone deleted and the table saved.
    StreamWriter w;
    w.Wait(kSettle).Keys({KEY_RIGHT, KEY_RIGHT, KEY_LEFT});
    Click(w, kNext);
    Click(w, kPrevious);
    Click(w, kPrevious);
    Click(w, GridCell(0, 0));
    Click(w, GridCell(0, 0), 1);
    Click(w, kClear);
    Click(w, kDelete);
    Then(w, kY);
    Click(w, kDelete);
    Then(w, kN);
    Then(w, KEY_ESC);
    Then(w, kY);
    RunStats least;
    least.starts = 1, least.zone_saves = 1;
    seeds.push_back({"editor_fuzz", "steps-clear-right-click-and-a-zone-deleted-and-saved", w.bytes(), least});
  }
  return seeds;
}

}  // namespace bz::fuzz
