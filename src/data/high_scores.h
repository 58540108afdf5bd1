// The high-score table and its file BLOKZAP.SCO: ten rows of score text,
// name, zone and set, read at the start of every cycle and rewritten after
// a new record. The screens that show it are game/high_score_screens.
#pragma once

#include <cstdint>

namespace bz {

inline constexpr char kScoreFile[] = "BLOKZAP.SCO";
constexpr int kHighScoreRows = 10;

struct HighScoreEntry {
  char score_text[10] = {};
  char name[20] = {};
  int16_t zone_no = 0;
  int16_t set_no = 0;
};

struct HighScoreTable {
  HighScoreEntry high_scores[kHighScoreRows];
};

extern HighScoreTable hs;
extern const char* const set_names[3];

void LoadHighScores();
void SaveHighScores();
// The row a new score enters: the best-ranked row whose score is lower (an
// equal score stays above); kHighScoreRows when it enters none.
int HighScoreRank(uint32_t score);
// Moves the rows from rank on down by one (the last one drops out) and
// writes the new row there: the score (kept as the largest the table holds
// when it needs ten digits), the name cut to the table's 19 characters, the
// zone and the set. A rank outside the table changes nothing.
void InsertHighScore(int rank, uint32_t score, const char* name, int16_t zone_no, int16_t set_no);
// Length of a text, counting no further than max characters.
int BoundedLength(const char* text, int max);

}  // namespace bz
