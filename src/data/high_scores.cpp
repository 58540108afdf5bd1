// The ten best games, kept in BLOKZAP.SCO: read at the start of every cycle,
// shown, and rewritten when a finished game enters the table.
//
// A row of the file: score length, score characters, name length, name
// characters, zone word, set word. The table holds at most 9 score
// characters and 19 name characters; longer fields of a damaged file are cut
// to that and their surplus characters skipped, so the rows after them still
// line up, and a file written back always has lengths that fit.
#include "data/high_scores.h"

#include "data/fatal.h"
#include "game/field.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "input/keys.h"
#include "platform/dos.h"
#include "text/font.h"
#include "text/line_editor.h"
#include "text/print.h"

namespace bz {

const char* const set_names[3] = {"STD", "EXT", "PRO"};

namespace {

const char kScoreFile[] = "BLOKZAP.SCO";
constexpr int kRows = 10;
constexpr int kScoreChars = static_cast<int>(sizeof(HighScoreEntry::score_text)) - 1;  // 9
constexpr int kNameChars = static_cast<int>(sizeof(HighScoreEntry::name)) - 1;         // 19
constexpr int16_t kNameField = 13;  // characters the name prompt offers
constexpr uint32_t kLargestScoreText = 999999999;  // 9 digits

// Length of a text, counting no further than max characters.
int BoundedLength(const char* text, int max) {
  int n = 0;
  while (n < max && text[n] != '\0') ++n;
  return n;
}

// Reads a stored text of length characters into buffer, which holds
// capacity characters and a terminator: the first capacity characters are
// kept, the rest are read and dropped. Stops early at the end of the file.
void ReadStoredText(DosFile& file, char* buffer, int capacity, uint16_t length) {
  int kept = 0;
  for (uint32_t i = 0; i < length; ++i) {
    int c = file.ReadByte();
    if (c < 0) break;
    if (kept < capacity) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
}

// The number the decimal digits of a score text spell; other characters are
// passed over. The table's texts have at most 9 digits, so this cannot wrap.
uint32_t ScoreValue(const char* text) {
  uint32_t value = 0;
  for (int i = 0; i < kScoreChars && text[i] != '\0'; ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

// Unsigned decimal text of value into buffer (at least 11 bytes).
void UnsignedText(uint32_t value, char* buffer) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = '\0';
}

// Signed decimal text of value into buffer (at least 7 bytes).
void SignedText(int16_t value, char* buffer) {
  int32_t v = value;
  if (v < 0) {
    buffer[0] = '-';
    UnsignedText(static_cast<uint32_t>(-v), buffer + 1);
  } else {
    UnsignedText(static_cast<uint32_t>(v), buffer);
  }
}

void CopyText(char* to, const char* from, int capacity) {
  int n = BoundedLength(from, capacity);
  for (int i = 0; i < n; ++i) to[i] = from[i];
  to[n] = '\0';
}

}  // namespace

void LoadHighScores() {
  std::unique_ptr<DosFile> file = OpenRead(kScoreFile);
  if (!file) FatalFileError(kScoreFile, "Reading");
  for (HighScoreEntry& row : hs.high_scores) {
    ReadStoredText(*file, row.score_text, kScoreChars, file->ReadWord());
    ReadStoredText(*file, row.name, kNameChars, file->ReadWord());
    row.zone_no = static_cast<int16_t>(file->ReadWord());
    row.set_no = static_cast<int16_t>(file->ReadWord());
  }
  file->Close();
}

void SaveHighScores() {
  std::unique_ptr<DosFile> file = OpenWrite(kScoreFile);
  if (!file) FatalFileError(kScoreFile, "Writting");
  for (const HighScoreEntry& row : hs.high_scores) {
    int score_length = BoundedLength(row.score_text, kScoreChars);
    int name_length = BoundedLength(row.name, kNameChars);
    file->WriteWord(static_cast<uint16_t>(score_length));
    file->WriteBlock(row.score_text, static_cast<size_t>(score_length));
    file->WriteWord(static_cast<uint16_t>(name_length));
    file->WriteBlock(row.name, static_cast<size_t>(name_length));
    file->WriteWord(static_cast<uint16_t>(row.zone_no));
    file->WriteWord(static_cast<uint16_t>(row.set_no));
  }
  // The old table is replaced only when the new one was written whole.
  if (!file->Close()) FatalFileError(kScoreFile, "Writting");
}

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
    char text[kNameChars + 1];
    SetPen(56);
    CopyText(text, row.name, kNameChars);
    PrintFnt(0, y, "%s", text);
    SetPen(80);
    CopyText(text, row.score_text, kScoreChars);
    PrintFnt(static_cast<int16_t>(220 - 10 * BoundedLength(text, kScoreChars)), y, "%s", text);
    char zone[8];
    SignedText(row.zone_no, zone);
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
  // The best-ranked row whose score is lower than the new one; an equal
  // score stays above.
  int p = kRows;
  for (int i = kRows - 1; i >= 0; --i) {
    if (ScoreValue(hs.high_scores[i].score_text) < field.score) p = i;
  }
  if (p == kRows) return;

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

  for (int i = kRows - 2; i >= p; --i) hs.high_scores[i + 1] = hs.high_scores[i];
  HighScoreEntry& row = hs.high_scores[p];
  // A score of ten digits does not fit the table's nine: it is kept as the
  // largest score the table can hold.
  UnsignedText(field.score > kLargestScoreText ? kLargestScoreText : field.score, row.score_text);
  CopyText(row.name, name, kNameChars);
  row.zone_no = static_cast<int16_t>(field.zone + 1);
  row.set_no = static_cast<int16_t>(field.set_choice - 1);
  SaveHighScores();
  FadeOut(0);
}

}  // namespace bz
