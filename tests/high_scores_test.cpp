// The high-score table: its file, its screen and the entry of a new record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/high_scores.h"
#include "game/field.h"
#include "game/high_score_screens.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "support/fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {
namespace {

using fixture::Bytes;
using fixture::ScoreRow;

class HighScoresTest : public GameTest {
 protected:
  // The screen, the colours and the readable fixture font, as after start-up.
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
    InitGraphics();
    LoadPalette();
    LoadProgramFont();
  }

  void PutScores(const std::vector<ScoreRow>& rows) {
    h.PutFile("BLOKZAP.SCO", fixture::ScoreFile(rows));
  }

  // The rows of the table, as the fixture describes them.
  std::vector<ScoreRow> Table() const {
    std::vector<ScoreRow> rows;
    for (const HighScoreEntry& e : hs.high_scores) rows.push_back({e.score_text, e.name, e.zone_no, e.set_no});
    return rows;
  }

  // Ten rows with the given scores, named A, B, C ...
  static std::vector<ScoreRow> Scores(const std::vector<std::string>& scores) {
    std::vector<ScoreRow> rows;
    for (size_t i = 0; i < scores.size(); ++i)
      rows.push_back({scores[i], std::string(1, static_cast<char>('A' + i)), static_cast<int16_t>(i + 1), 1});
    return rows;
  }

  // Ends a game with this score and enters it, typing the keys given.
  void Enter(uint32_t score, const std::string& typed, uint16_t end_key = KEY_ENTER) {
    field.score = score;
    field.zone = 4;
    field.set_choice = 3;
    h.Type(typed).Key(end_key);
    EnterHighScore();
  }

  int Writes() const {
    int n = 0;
    for (const std::string& e : h.open_log) n += e == "w BLOKZAP.SCO";
    return n;
  }
};

// ---- The file -----------------------------------------------------------------------

TEST_F(HighScoresTest, SavedTableReadsBackTheSameRowsInTheFileFormat) {
  std::vector<ScoreRow> rows = fixture::DefaultScores();
  rows[3] = {"", "", -1, 2};           // empty texts
  rows[4] = {"999999999", "NINETEEN CHARACTERS", 100, 0};  // the longest that fit
  PutScores(rows);
  LoadHighScores();
  EXPECT_EQ(Table(), rows);

  h.files.erase("BLOKZAP.SCO");
  SaveHighScores();
  EXPECT_EQ(h.files["BLOKZAP.SCO"], fixture::ScoreFile(rows));
  hs = HighScoreTable{};
  LoadHighScores();
  EXPECT_EQ(Table(), rows);
  // Ten empty rows make a file of 80 bytes.
  hs = HighScoreTable{};
  SaveHighScores();
  EXPECT_EQ(h.files["BLOKZAP.SCO"].size(), 80u);
}

TEST_F(HighScoresTest, MissingFileEndsTheProgramWithTheReadingError) {
  h.files.erase("BLOKZAP.SCO");
  try {
    LoadHighScores();
    FAIL() << "LoadHighScores returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nReading file BLOKZAP.SCO\nProgram aborted");
}

TEST_F(HighScoresTest, AFileThatCannotBeWrittenEndsTheProgramAndKeepsTheOldTable) {
  for (bool at_open : {true, false}) {
    SCOPED_TRACE(at_open ? "cannot be created" : "cannot be completed");
    h.fail_open_write = at_open;
    h.fail_finish = !at_open;
    h.stdout_text.clear();
    PutScores(fixture::DefaultScores());
    const Bytes old = h.files["BLOKZAP.SCO"];
    LoadHighScores();
    hs.high_scores[0] = HighScoreEntry{"1", "X", 1, 0};
    try {
      SaveHighScores();
      FAIL() << "SaveHighScores returned";
    } catch (const ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nWritting file BLOKZAP.SCO\nProgram aborted");
    EXPECT_EQ(h.files["BLOKZAP.SCO"], old);
  }
}

// ---- Files that do not fit the table ------------------------------------------------------

// Raw rows: any length word, any characters.
Bytes RawRow(uint16_t score_length, const std::string& score, uint16_t name_length,
             const std::string& name, uint16_t zone, uint16_t set) {
  Bytes out;
  fixture::AppendWord(out, score_length);
  out.insert(out.end(), score.begin(), score.end());
  fixture::AppendWord(out, name_length);
  out.insert(out.end(), name.begin(), name.end());
  fixture::AppendWord(out, zone);
  fixture::AppendWord(out, set);
  return out;
}

TEST_F(HighScoresTest, OverlongTextsAreCutAndTheRowsAfterThemStillLineUp) {
  Bytes file = RawRow(12, "123456789012", 25, "ABCDEFGHIJKLMNOPQRSTUVWXY", 3, 1);
  // A newline inside a stored text is a character like any other.
  Bytes second = RawRow(3, "4\n5", 4, "NE\nW", 2, 0);
  file.insert(file.end(), second.begin(), second.end());
  for (int i = 2; i < 10; ++i) {
    Bytes row = RawRow(1, "7", 1, "Z", 9, 2);
    file.insert(file.end(), row.begin(), row.end());
  }
  h.PutFile("BLOKZAP.SCO", file);
  LoadHighScores();
  EXPECT_EQ(Table()[0], (ScoreRow{"123456789", "ABCDEFGHIJKLMNOPQRS", 3, 1}));
  EXPECT_EQ(Table()[1], (ScoreRow{"4\n5", "NE\nW", 2, 0}));
  EXPECT_EQ(Table()[9], (ScoreRow{"7", "Z", 9, 2}));

  // Written back, the file keeps its format: no length above 9 or 19.
  SaveHighScores();
  hs = HighScoreTable{};
  LoadHighScores();
  EXPECT_EQ(Table()[0], (ScoreRow{"123456789", "ABCDEFGHIJKLMNOPQRS", 3, 1}));
  EXPECT_EQ(h.files["BLOKZAP.SCO"].size(), 8u + 9 + 19 + (8 + 3 + 4) + 8 * (8 + 1 + 1));
}

TEST_F(HighScoresTest, AFileThatEndsEarlyGivesEmptyRowsWithZoneAndSetMinusOne) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const std::vector<ScoreRow> all = fixture::DefaultScores();
  const std::vector<ScoreRow> three(all.begin(), all.begin() + 3);
  Bytes cut_in_text = fixture::ScoreFile(three);
  fixture::AppendWord(cut_in_text, 6);
  cut_in_text.push_back('4');
  cut_in_text.push_back('2');
  Bytes huge_length = fixture::ScoreFile(three);
  fixture::AppendWord(huge_length, 0xFFFF);  // swallows the rest of the file
  Bytes rest = fixture::ScoreFile(three);
  huge_length.insert(huge_length.end(), rest.begin(), rest.end());
  const Case cases[] = {{"empty file", {}},
                        {"three whole rows", fixture::ScoreFile(three)},
                        {"cut inside a score text", cut_in_text},
                        {"a length of 0xFFFF", huge_length}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hs = HighScoreTable{};
    h.PutFile("BLOKZAP.SCO", c.bytes);
    LoadHighScores();
    std::vector<ScoreRow> rows = Table();
    size_t whole = c.bytes.empty() ? 0 : 3;
    for (size_t i = 0; i < whole; ++i) EXPECT_EQ(rows[i], three[i]);
    for (size_t i = whole; i < 10; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].name, "");
      EXPECT_EQ(rows[i].zone, -1);
      EXPECT_EQ(rows[i].set, -1);
    }
    if (std::string(c.what) == "cut inside a score text") {
      EXPECT_EQ(rows[3].score, "42");
    }
  }
}

TEST_F(HighScoresTest, ScoreTextsCountByTheirDigitsOnly) {
  // "12a4" is worth 124 (not 12) and "x" nothing.
  PutScores(Scores({"12a4", "x", "", "", "", "", "", "", "", ""}));
  LoadHighScores();
  Enter(123, "q");
  EXPECT_EQ(Table()[0].name, "A");
  EXPECT_EQ(Table()[1].name, "Q");
  Enter(125, "r");
  EXPECT_EQ(Table()[0].name, "R");
  EXPECT_EQ(Table()[1].name, "A");
}

// ---- Ranking ----------------------------------------------------------------------------

TEST_F(HighScoresTest, ANewScoreFindsItsPlaceByValue) {
  const std::vector<std::string> table = {"9000", "8000", "700", "650", "600",
                                          "50",   "40",   "30",  "20",  "10"};
  struct Case {
    uint32_t score;
    int place;  // -1: does not enter
  };
  const Case cases[] = {
      {650, 4},     // equal to row 3, higher than row 4: below the older entry
      {651, 3},     // higher than row 3
      {100000, 0},  // higher than all
      {11, 9},      // only higher than the last
      {10, -1},     // equal to the last
      {5, -1},      // lower than all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    PutScores(Scores(table));
    const Bytes old = h.files["BLOKZAP.SCO"];
    h.open_log.clear();
    LoadHighScores();
    std::vector<ScoreRow> before = Table();
    if (c.place < 0) {
      // No name is scripted: asking for one would end the script.
      field.score = c.score;
      EXPECT_NO_THROW(EnterHighScore());
      EXPECT_EQ(Table(), before);
      EXPECT_EQ(Writes(), 0);
      EXPECT_EQ(h.files["BLOKZAP.SCO"], old);
      continue;
    }
    Enter(c.score, "new");
    std::vector<ScoreRow> after = Table();
    std::vector<ScoreRow> expected = before;
    expected.insert(expected.begin() + c.place, ScoreRow{std::to_string(c.score), "NEW", 5, 2});
    expected.pop_back();  // the old row 9 is dropped
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Writes(), 1);
    EXPECT_EQ(h.files["BLOKZAP.SCO"], fixture::ScoreFile(expected));
  }
}

TEST_F(HighScoresTest, AScoreThatDoesNotEnterDrawsNothingAndLeavesTheScreenDark) {
  PutScores(Scores({"9", "9", "9", "9", "9", "9", "9", "9", "9", "9"}));
  LoadHighScores();
  std::vector<uint8_t> screen(h.screen, h.screen + sizeof h.screen);
  field.score = 9;
  EnterHighScore();
  EXPECT_EQ(std::vector<uint8_t>(h.screen, h.screen + sizeof h.screen), screen);
  EXPECT_TRUE(fixture::DacIsDark(h));
  EXPECT_EQ(txt.line_gap, 5);
}

TEST_F(HighScoresTest, ScoreZeroNeverEntersEvenOverEmptyRows) {
  hs = HighScoreTable{};  // ten empty rows
  field.score = 0;
  EnterHighScore();
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(Table(), std::vector<ScoreRow>(10, ScoreRow{"", "", 0, 0}));
}

// ---- The name -----------------------------------------------------------------------------

TEST_F(HighScoresTest, NamesAreStoredInCapitalsAndKeepTheirBlanksWhenLeftWithEsc) {
  struct Case {
    const char* typed;
    uint16_t end_key;
    const char* stored;
  };
  const Case cases[] = {
      {"ann lee", KEY_ENTER, "ANN LEE"},
      {"ann lee", KEY_ESC, "ANN LEE      "},  // all 13 characters of the field
      {"", KEY_ENTER, ""},
      {"100% #1", KEY_ENTER, "100% #1"},
      // The field holds 13; typing at its end overwrites the last character.
      {"abcdefghijklmnop", KEY_ENTER, "ABCDEFGHIJKLP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    hs = HighScoreTable{};
    Enter(7, c.typed, c.end_key);
    EXPECT_EQ(std::string(hs.high_scores[0].name), c.stored);
    EXPECT_EQ(std::string(hs.high_scores[0].score_text), "7");
    EXPECT_EQ(hs.high_scores[0].zone_no, 5);
    EXPECT_EQ(hs.high_scores[0].set_no, 2);
  }
}

TEST_F(HighScoresTest, TheNewRecordScreenCongratulatesAndAsksForTheName) {
  hs = HighScoreTable{};
  field.score = 4294967295u;
  // Stop inside the name prompt to look at the screen.
  EXPECT_THROW(EnterHighScore(), ScriptExhausted);
  Dump("high_scores_new_record");
  EXPECT_EQ(txt.line_gap, 4);
  EXPECT_EQ(fixture::TextAt(h, 69, 20, 24), "  YOUR SCORE :4294967295");
  EXPECT_EQ(fixture::PenAt(h, 69 + 20, 20), 25);
  EXPECT_EQ(fixture::PenAt(h, 69 + 140, 20), 56);
  EXPECT_EQ(fixture::TextAt(h, 69, 34, 21), "YOU SET A NEW RECORD.");
  EXPECT_EQ(fixture::TextAt(h, 69, 48, 19), " CONGRATULATIONS!!!");
  EXPECT_EQ(fixture::TextAt(h, 8, 87, 15), "WRITE YOUR NAME");
}

TEST_F(HighScoresTest, ATenDigitScoreIsKeptAsTheLargestNineDigitScore) {
  hs = HighScoreTable{};
  Enter(4294967295u, "big");
  EXPECT_EQ(std::string(hs.high_scores[0].score_text), "999999999");
  // A later ten-digit score still ranks above it.
  Enter(1000000000u, "next");
  EXPECT_EQ(std::string(hs.high_scores[0].name), "NEXT");
  EXPECT_EQ(std::string(hs.high_scores[1].name), "BIG");
}

// ---- The screen ---------------------------------------------------------------------------

TEST_F(HighScoresTest, TheTableIsShownWithItsDotsAndColumns) {
  std::vector<ScoreRow> rows = fixture::DefaultScores();
  rows[0] = {"123456", "ANN", 7, 0};
  rows[1] = {"5", "100%", 12, 1};
  rows[2] = {"", "BAD SET", -1, 3};
  rows[3] = {"1", "NEG SET", 2, -1};
  rows[9] = {"1", "J\nK\nL", 1, 0};  // line breaks run off the bottom of the screen
  PutScores(rows);
  LoadHighScores();
  EXPECT_THROW(ShowHighScores(), ScriptExhausted);  // waiting for a key
  Dump("high_scores_table");

  EXPECT_EQ(fixture::TextAt(h, 100, 30, 11), "HIGH SCORES");
  EXPECT_EQ(fixture::PenAt(h, 100, 30), 32);
  EXPECT_EQ(fixture::TextAt(h, 0, 50, 31), "     NAME        SCORE ZONE SET");
  EXPECT_EQ(fixture::PenAt(h, 50, 50), 216);
  // The underscores show below the heading drawn over them.
  EXPECT_EQ(h.Pixel(54, 62), 216);
  EXPECT_EQ(h.Pixel(45, 62), 0);

  // Row 0: name at 0, dots up to the six-digit score at 160..219, zone 7 at
  // 250, the set name at 280.
  EXPECT_EQ(fixture::TextAt(h, 0, 70, 22), "ANN.............123456");
  EXPECT_EQ(fixture::PenAt(h, 0, 70), 56);
  EXPECT_EQ(fixture::PenAt(h, 150, 70), 155);
  EXPECT_EQ(fixture::PenAt(h, 160, 70), 80);
  EXPECT_EQ(fixture::CharAt(h, 220, 70), ' ');
  EXPECT_EQ(fixture::TextAt(h, 240, 70, 2), " 7");
  EXPECT_EQ(fixture::PenAt(h, 250, 70), 26);
  EXPECT_EQ(fixture::TextAt(h, 280, 70, 3), "STD");
  EXPECT_EQ(fixture::PenAt(h, 280, 70), 104);
  // Row 1: a "%" shows as typed; zone 12 starts at 240.
  EXPECT_EQ(fixture::TextAt(h, 0, 82, 22), "100%.................5");
  EXPECT_EQ(fixture::TextAt(h, 240, 82, 2), "12");
  EXPECT_EQ(fixture::TextAt(h, 280, 82, 3), "EXT");
  // Rows 2 and 3: set numbers the table does not know show nothing.
  EXPECT_EQ(fixture::TextAt(h, 0, 94, 22), "BAD SET...............");
  EXPECT_EQ(fixture::TextAt(h, 240, 94, 7), "-1     ");
  EXPECT_EQ(fixture::TextAt(h, 280, 106, 3), "   ");
  // Row 9 at y 178; its name's second line is cut by the screen's edge.
  EXPECT_EQ(fixture::TextAt(h, 0, 178, 22), "J....................1");
  EXPECT_EQ(h.Pixel(4, 193 + 4), 56);
  EXPECT_EQ(fixture::TextAt(h, 280, 178, 3), "STD");
}

TEST_F(HighScoresTest, TheScreenWaitsForAKeyThenFadesOut) {
  PutScores(fixture::DefaultScores());
  LoadHighScores();
  h.After(100).Key(KEY_SPACE);  // after the wait has flushed the keyboard
  ShowHighScores();
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_TRUE(fixture::DacIsDark(h));
  EXPECT_EQ(fixture::TextAt(h, 0, 70, 5), "ALPHA");  // still drawn behind the dark
}

}  // namespace
}  // namespace bz
