// The high-score table, its file BLOKZAP.SCO and its screens.
#pragma once

#include <cstdint>

namespace bz {

struct HighScoreEntry {
  char score_text[10] = {};
  char name[20] = {};
  int16_t zone_no = 0;
  int16_t set_no = 0;
};

struct HighScoreTable {
  HighScoreEntry high_scores[10];
};

extern HighScoreTable hs;
extern const char* const set_names[3];

void LoadHighScores();
void ShowHighScores();
void EnterHighScore();
void SaveHighScores();

}  // namespace bz
