/*
 * Follows a run from outside and turns each game and new high-score row into a record and a line
 * of text. Seeded opens a game, repeated calls of Look notice its end and later the new row, and
 * End closes a game that was cut short. The copy of hs must be taken before the new row goes in,
 * since the row is found by comparing the two.
 */
#include "desktop/game_watch.h"

#include <charconv>
#include <cstring>

#include "game/field.h"
#include "game/flow.h"

namespace bz {

namespace {

bool SameRow(const HighScoreEntry& a, const HighScoreEntry& b) {
  // strcmp stops at the terminator, so leftover bytes behind a text do not make two rows differ.
  return std::strcmp(a.score_text, b.score_text) == 0 && std::strcmp(a.name, b.name) == 0 &&
         a.zone_no == b.zone_no && a.set_no == b.set_no;
}

// The score text the table keeps for points: the table holds nine digits.
std::string ScoreText(uint32_t points) {
  // Must cap as the table does, or a row with such a score would not be recognised: 1000000000
  // becomes 999999999.
  return std::to_string(points > 999999999u ? 999999999u : points);
}

}  // namespace

void GameWatch::Seeded() {
  ++games_;
  playing_ = true;
  // A new watch also drops the table copy of a game that made no record.
  rows_ = NewRowWatch();
}

GameSeen GameWatch::Game(bool ended) const {
  GameSeen game;
  game.game = games_;
  game.set = field.set_choice;
  game.zone = static_cast<uint16_t>(field.zone + 1);
  game.points = field.score;
  game.lines = field.lines;
  game.blocks = field.blocks;
  game.ended = ended;
  return game;
}

void GameWatch::Take(std::vector<std::string>& notes, std::string note) {
  // The callback goes first, because the move below gives the text away.
  if (on_note) on_note(note);
  notes.push_back(std::move(note));
}

void GameWatch::Look(std::vector<std::string>& notes) {
  // playing_ allows one note per game, even if game_over stays set over many looks.
  if (playing_ && flow.game_over != 0) {
    playing_ = false;
    games_seen_.push_back(Game(true));
    Take(notes, GameNote(games_seen_.back()));
    rows_.GameOver();
    return;
  }
  if (std::optional<NewRecord> row = rows_.Look()) {
    row->game = games_;
    records_.push_back(*row);
    Take(notes, RecordNote(records_.back()));
  }
}

void NewRowWatch::GameOver() {
  table_ = hs;
  score_ = field.score;
}

std::optional<NewRecord> NewRowWatch::Look() {
  if (!table_) return std::nullopt;
  // A row put into the table: the first that differs, when it holds this
  // game's score (a table read anew from a file another program changed
  // is no record of this game).
  for (int i = 0; i < 10; ++i) {
    if (SameRow(hs.high_scores[i], table_->high_scores[i])) continue;
    // The first differing row settles the matter, so the copy is dropped whether or not the score
    // fits. A row put in at index 2 shifts those below it, yet index 2 differs first and gives
    // place 3.
    table_.reset();
    if (hs.high_scores[i].score_text != ScoreText(score_)) return std::nullopt;
    return NewRecord{hs.high_scores[i].name, score_, i + 1};
  }
  return std::nullopt;
}

void GameWatch::End(std::vector<std::string>& notes) {
  if (!playing_) return;
  playing_ = false;
  games_seen_.push_back(Game(false));
  Take(notes, GameNote(games_seen_.back()));
}

std::string GameNote(const GameSeen& game) {
  return "game " + std::to_string(game.game) + ": set " + std::to_string(game.set) + ", zone " +
         std::to_string(game.zone) + ", points " + std::to_string(game.points) + ", lines " +
         std::to_string(game.lines) + ", blocks " + std::to_string(game.blocks) +
         (game.ended ? "" : " (unfinished)");
}

std::string RecordNote(const NewRecord& record) {
  return "record: " + record.name + ", place " + std::to_string(record.place) + ", points " +
         std::to_string(record.points);
}

std::optional<NewRecord> ParseRecordNote(const std::string& note) {
  const std::string head = "record: ";
  if (note.rfind(head, 0) != 0) return std::nullopt;
  // Searching from the back lets the name itself contain ", place " or ", points ".
  const size_t points_at = note.rfind(", points ");
  const size_t place_at = note.rfind(", place ", points_at);
  if (points_at == std::string::npos || place_at == std::string::npos || place_at < head.size()) {
    return std::nullopt;
  }
  NewRecord record;
  record.name = note.substr(head.size(), place_at - head.size());
  const char* p = note.data();
  auto number = [p](size_t from, size_t to, auto* out) {
    auto [end, error] = std::from_chars(p + from, p + to, *out);
    return error == std::errc() && end == p + to;
  };
  // 8 and 9 are the lengths of ", place " and ", points ". Each number must fill its span, so "3x"
  // is refused.
  if (!number(place_at + 8, points_at, &record.place) ||
      !number(points_at + 9, note.size(), &record.points)) {
    return std::nullopt;
  }
  return record;
}

bool IsGameNote(const std::string& note) { return note.rfind("game ", 0) == 0; }

}  // namespace bz
