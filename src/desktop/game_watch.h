// What the desktop notes about a run while it is recorded or played again:
// each game, with the block set and the status panel's last values, and
// each new row of the high-score table. The watcher only reads the game's
// state; the game does not know it is there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "host/replay/expectations.h"

namespace bz {

// A game as the status panel left it.
struct GameSeen {
  int game = 0;  // 1 for the run's first
  int set = 0;   // the block set, 1 to 3
  int zone = 0;  // 1-based
  uint32_t points = 0;
  uint32_t lines = 0;
  uint32_t blocks = 0;
  bool ended = true;  // false: the run ended during the game
};

// A new row of the high-score table, as its note says.
struct NewRecord {
  std::string name;  // as typed, in the game's own code page 437
  uint32_t points = 0;
  int place = 0;
  int game = 0;  // the game that made it (not part of the note)
};

// The new row a game put into the high-score table, if it put one: told
// when the game is over, it compares the table at each look with the table
// as the game left it until a row differs (the game's page uses it alone).
class NewRowWatch {
 public:
  void GameOver();
  // The row, once, when it is there.
  std::optional<NewRecord> Look();

 private:
  std::optional<HighScoreTable> table_;
  uint32_t score_ = 0;
};

class GameWatch final : public replay::Watcher {
 public:
  // Called with every note as it is taken (a verify prints the games').
  std::function<void(const std::string& note)> on_note;

  // The play loop seeds the random numbers once a game, as it begins.
  void Seeded() override;
  void Look(std::vector<std::string>& notes) override;
  void End(std::vector<std::string>& notes) override;

  // What was noted so far, in order.
  const std::vector<GameSeen>& games() const { return games_seen_; }
  const std::vector<NewRecord>& records() const { return records_; }

 private:
  void Take(std::vector<std::string>& notes, std::string note);
  // The game as the status panel shows it now.
  GameSeen Game(bool ended) const;

  int games_ = 0;
  bool playing_ = false;
  NewRowWatch rows_;
  std::vector<GameSeen> games_seen_;
  std::vector<NewRecord> records_;
};

// "game 1: set 1, zone 2, points 1230, lines 4, blocks 31", with
// " (unfinished)" after a game the run ended in.
std::string GameNote(const GameSeen& game);
// "record: NAME, place 3, points 12345" and back.
std::string RecordNote(const NewRecord& record);
std::optional<NewRecord> ParseRecordNote(const std::string& note);
// Whether a note is the line of a game.
bool IsGameNote(const std::string& note);

}  // namespace bz
