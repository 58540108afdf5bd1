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

class GameWatch final : public replay::Watcher {
 public:
  // Called with every note as it is taken (a verify prints the games').
  std::function<void(const std::string& note)> on_note;

  // The play loop seeds the random numbers once a game, as it begins.
  void Seeded() override;
  void Look(std::vector<std::string>& notes) override;
  void End(std::vector<std::string>& notes) override;

 private:
  void Take(std::vector<std::string>& notes, std::string note);
  // "game 1: set 1, zone 2, points 1230, lines 4, blocks 31"
  std::string GameLine() const;

  int games_ = 0;
  bool playing_ = false;
  // After a game: the table as the game left it, until a row comes in.
  std::optional<HighScoreTable> table_;
  uint32_t score_ = 0;
};

// A new row of the high-score table, as its note says.
struct NewRecord {
  std::string name;
  uint32_t points = 0;
  int place = 0;
};
// "record: NAME, place 3, points 12345" and back.
std::string RecordNote(const NewRecord& record);
std::optional<NewRecord> ParseRecordNote(const std::string& note);
// Whether a note is the line of a game.
bool IsGameNote(const std::string& note);

}  // namespace bz
