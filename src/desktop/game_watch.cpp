#include "desktop/game_watch.h"

#include <charconv>
#include <cstring>

#include "game/field.h"
#include "game/flow.h"

namespace bz {

namespace {

bool SameRow(const HighScoreEntry& a, const HighScoreEntry& b) {
  return std::strcmp(a.score_text, b.score_text) == 0 && std::strcmp(a.name, b.name) == 0 &&
         a.zone_no == b.zone_no && a.set_no == b.set_no;
}

// The score text the table keeps for points: the table holds nine digits.
std::string ScoreText(uint32_t points) {
  return std::to_string(points > 999999999u ? 999999999u : points);
}

}  // namespace

void GameWatch::Seeded() {
  ++games_;
  playing_ = true;
  table_.reset();
}

std::string GameWatch::GameLine() const {
  return "game " + std::to_string(games_) + ": set " + std::to_string(field.set_choice) + ", zone " +
         std::to_string(static_cast<uint16_t>(field.zone + 1)) + ", points " +
         std::to_string(field.score) + ", lines " + std::to_string(field.lines) + ", blocks " +
         std::to_string(field.blocks);
}

void GameWatch::Take(std::vector<std::string>& notes, std::string note) {
  if (on_note) on_note(note);
  notes.push_back(std::move(note));
}

void GameWatch::Look(std::vector<std::string>& notes) {
  if (playing_ && flow.game_over != 0) {
    playing_ = false;
    Take(notes, GameLine());
    table_ = hs;
    score_ = field.score;
    return;
  }
  if (!table_) return;
  // A row put into the table: the first that differs, when it holds this
  // game's score (a table read anew from a file another program changed
  // is no record of this game).
  for (int i = 0; i < 10; ++i) {
    if (SameRow(hs.high_scores[i], table_->high_scores[i])) continue;
    if (hs.high_scores[i].score_text == ScoreText(score_)) {
      Take(notes, RecordNote({hs.high_scores[i].name, score_, i + 1}));
    }
    table_.reset();
    return;
  }
}

void GameWatch::End(std::vector<std::string>& notes) {
  if (!playing_) return;
  playing_ = false;
  Take(notes, GameLine() + " (unfinished)");
}

std::string RecordNote(const NewRecord& record) {
  return "record: " + record.name + ", place " + std::to_string(record.place) + ", points " +
         std::to_string(record.points);
}

std::optional<NewRecord> ParseRecordNote(const std::string& note) {
  const std::string head = "record: ";
  if (note.rfind(head, 0) != 0) return std::nullopt;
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
  if (!number(place_at + 8, points_at, &record.place) ||
      !number(points_at + 9, note.size(), &record.points)) {
    return std::nullopt;
  }
  return record;
}

bool IsGameNote(const std::string& note) { return note.rfind("game ", 0) == 0; }

}  // namespace bz
