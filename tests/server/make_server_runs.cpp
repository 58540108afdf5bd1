// Writes recorded runs for blokzap-server's tests and benchmark: short
// games on the headless host with the built data files, each ending with a
// new row of the player's high-score table under a typed name, and each
// different from the others: its name, the block set, the number of pieces
// dropped and where each piece goes (turns and shifts drawn from a seed,
// the run's number, so the games differ in play as well).
//
//   blokzap-server-runs DIR COUNT [NAME]
// writes DIR/run-0001.bzrec ... (names NAME 1, NAME 2 ..., default "RUN";
// a COUNT of 1 takes NAME as it is).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/key_codes.h"
#include "support/fixture_files.h"
#include "support/replay_support.h"

namespace {

using namespace bz;

// The turns and the shift of each piece of run i: a small generator seeded
// with the run's number.
struct Moves {
  explicit Moves(int i) : state(0x9e3779b9u * static_cast<uint32_t>(i) + 1u) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t state;
};

replay_support::RecordedRun RecordShortGame(int i, int set, int pieces, const std::string& name) {
  static constexpr uint16_t kKeyDigit[4] = {0, 0x0231, 0x0332, 0x0433};
  HeadlessHost h;
  h.LoadFolder(BLOKZAP_DATA_DIR);
  // The player's table starts nearly empty, so that a short game makes a row.
  std::vector<fixture::ScoreRow> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({"5", "NOBODY", 1, 0});
  h.PutFile("BLOKZAP.SCO", fixture::ScoreFile(rows));
  h.After(1000).Key(KEY_SPACE).Keys({kKeyDigit[set], KEY_ENTER});
  Moves moves(i);
  for (int p = 0; p < pieces; ++p) {
    h.After(300);
    const uint32_t m = moves.Next();
    for (uint32_t t = 0; t < m % 4; ++t) h.Key(KEY_UP);
    const int shift = static_cast<int>((m >> 2) % 9) - 4;
    for (int s = 0; s < shift; ++s) h.Key(KEY_RIGHT);
    for (int s = 0; s < -shift; ++s) h.Key(KEY_LEFT);
    for (int d = 0; d < 25; ++d) h.Key(KEY_DOWN);
  }
  // Esc ends the game; after the game-over sweep, the name of the new row.
  h.After(400).Key(KEY_ESC).After(3000).Key(KEY_SPACE).Type(name + "\n");
  h.After(1000).Key(KEY_SPACE).After(200).Key(KEY_ESC);
  h.idle_limit_ms = 5000;
  return replay_support::Record("blokzap", h);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: blokzap-server-runs DIR COUNT [NAME]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  const std::string base = argc == 4 ? argv[3] : "RUN";
  for (int i = 1; i <= count; ++i) {
    const std::string name = count == 1 ? base : base + " " + std::to_string(i);
    // A game whose moves clear a line runs on past the keys scripted for
    // it: the moves of another seed then.
    replay_support::RecordedRun run;
    bool record = false;
    for (int seed = i; seed < i + 64 * count && !(run.ended && record); seed += count) {
      run = RecordShortGame(seed, 1 + i % 3, 1 + i % 4, name);
      record = false;
      for (const std::string& note : run.notes) record = record || note.rfind("record: ", 0) == 0;
    }
    if (!run.ended || !record) {
      for (const std::string& note : run.notes) std::fprintf(stderr, "  %s\n", note.c_str());
      std::fprintf(stderr, "run %d (%s): %s\n", i, name.c_str(),
                   run.ended ? "no new row in the table" : "the program did not end");
      return 1;
    }
    char file[64];
    std::snprintf(file, sizeof file, "/run-%04d.bzrec", i);
    std::ofstream out(dir + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(run.bytes.data()), static_cast<std::streamsize>(run.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s%s cannot be written\n", dir.c_str(), file);
      return 1;
    }
  }
  std::printf("%d runs in %s\n", count, dir.c_str());
  return 0;
}
