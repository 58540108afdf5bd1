// The ten best games, kept in BLOKZAP.SCO: read at the start of every cycle
// and rewritten when a finished game enters the table.
//
// A row of the file: score length, score characters, name length, name
// characters, zone word, set word. The table holds at most 9 score
// characters and 19 name characters; longer fields of a damaged file are cut
// to that and their surplus characters skipped, so the rows after them still
// line up, and a file written back always has lengths that fit.
#include "data/high_scores.h"

#include "platform/dos.h"
#include "platform/fatal.h"

namespace bz {

HighScoreTable hs;

const char* const set_names[3] = {"STD", "EXT", "PRO"};

namespace {

constexpr int kRows = kHighScoreRows;
constexpr int kScoreChars = static_cast<int>(sizeof(HighScoreEntry::score_text)) - 1;  // 9
constexpr int kNameChars = static_cast<int>(sizeof(HighScoreEntry::name)) - 1;         // 19
constexpr uint32_t kLargestScoreText = 999999999;  // 9 digits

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

void CopyText(char* to, const char* from, int capacity) {
  int n = BoundedLength(from, capacity);
  for (int i = 0; i < n; ++i) to[i] = from[i];
  to[n] = '\0';
}

}  // namespace

int BoundedLength(const char* text, int max) {
  int n = 0;
  while (n < max && text[n] != '\0') ++n;
  return n;
}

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

int HighScoreRank(uint32_t score) {
  int rank = kRows;
  for (int i = kRows - 1; i >= 0; --i) {
    if (ScoreValue(hs.high_scores[i].score_text) < score) rank = i;
  }
  return rank;
}

void InsertHighScore(int rank, uint32_t score, const char* name, int16_t zone_no, int16_t set_no) {
  if (rank < 0 || rank >= kRows) return;
  for (int i = kRows - 2; i >= rank; --i) hs.high_scores[i + 1] = hs.high_scores[i];
  HighScoreEntry& row = hs.high_scores[rank];
  // A score of ten digits does not fit the table's nine: it is kept as the
  // largest score the table can hold.
  UnsignedText(score > kLargestScoreText ? kLargestScoreText : score, row.score_text);
  CopyText(row.name, name, kNameChars);
  row.zone_no = zone_no;
  row.set_no = set_no;
}

}  // namespace bz
