// The high-score screens of the cycle: the table shown at the start of every
// cycle, and the new record's congratulation and name prompt after a game
// that enters it. The table itself and its file are data/high_scores.
#include "game/high_score_screens.h"

#include "data/high_scores.h"
#include "game/field.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "text/font.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz {

namespace {
constexpr int kRows = kHighScoreRows;
constexpr int kScoreChars = static_cast<int>(sizeof(HighScoreEntry::score_text)) - 1;  // 9
constexpr int kNameChars = static_cast<int>(sizeof(HighScoreEntry::name)) - 1;         // 19
constexpr int16_t kNameField = 13;  // characters the name prompt offers
}  // namespace

void ShowHighScores() {
  FillRect(0, 0, 319, 199, 0);
  PrintFnt(100, 30, "#0c#32pHIGH SCORES");
  PrintFnt(0, 55, "#216p     ____        _____ ____ ___");
  PrintFnt(0, 50, "     NAME        SCORE ZONE SET");
  for (int i = 0; i < kRows; ++i) {
    const HighScoreEntry& row = hs.high_scores[i];
    int16_t y = static_cast<int16_t>(70 + 12 * i);
    // The layout steps 10 pixels per character.
    SetPen(155);
    for (int16_t x = 0; x <= 210; x += 10) DrawChar(x, y, '.');
    SetPen(56);
    PrintFnt(0, y, "%.*s", BoundedLength(row.name, kNameChars), row.name);
    SetPen(80);
    int score_length = BoundedLength(row.score_text, kScoreChars);
    PrintFnt(static_cast<int16_t>(220 - 10 * score_length), y, "%.*s", score_length, row.score_text);
    const char* zone = FormatStatic("%d", row.zone_no);
    SetPen(26);
    PrintFnt(static_cast<int16_t>(260 - 10 * BoundedLength(zone, 7)), y, "%s", zone);
    // A set number the table does not know shows nothing.
    SetPen(104);
    if (row.set_no >= 0 && row.set_no <= 2) PrintFnt(280, y, "%s", set_names[row.set_no]);
  }
  FadeIn(0);
  WaitKeyOrClick();
  FadeOut(0);
}

void EnterHighScore() {
  FadeOut(0);
  int rank = HighScoreRank(field.score);
  if (rank == kRows) return;

  txt.line_gap = 4;
  FillRect(0, 0, 319, 199, 0);
  PrintFnt(69, 20,
           "#0c#25p  YOUR SCORE :#56p%lu\n#25pYOU SET A NEW RECORD.\n CONGRATULATIONS!!!",
           static_cast<unsigned long>(field.score));
  char name[kNameChars + 1] = {};
  FadeIn(0);
  // Whichever key ends the prompt, the name is taken as the field holds it.
  PromptBox(0, 80, "WRITE YOUR NAME", name, kNameField);
  for (int i = 0; i < kNameChars && name[i] != '\0'; ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }

  InsertHighScore(rank, field.score, name, static_cast<int16_t>(field.zone + 1),
                  static_cast<int16_t>(field.set_choice - 1));
  SaveHighScores();
  FadeOut(0);
}

}  // namespace bz
