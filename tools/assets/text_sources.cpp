// The sources that are plain lists: the title strokes, the zones and the
// delivered high-score table.
#include <cctype>
#include <cstdlib>

#include "assets.h"

namespace assets {

// ---- TITLE.SQC ---------------------------------------------------------------
// "x1 y1 x2 y2 style" per segment; "origin X Y" shifts the segments that
// follow (so a letter can be written in its own coordinates); after "thick"
// every segment is recorded a second time one pixel beside itself (to the
// right when it is steep, below when it is flat), until "thin".
std::vector<Stroke> LoadStrokeSource(const fs::path& file) {
  std::vector<Stroke> strokes;
  // An origin is absolute: a second one replaces the first instead of adding to it, and it holds
  // until the next "origin" line.
  int ox = 0, oy = 0;
  bool thick = false;
  for (const SourceLine& line : ReadLines(file)) {
    std::vector<std::string> words = SplitWords(StripComment(line.text));
    if (words.empty()) continue;
    if (words[0] == "origin") {
      if (words.size() != 3) Fail(file, line.number, "expected 'origin X Y'");
      ox = ParseInt(words[1], file, line.number);
      oy = ParseInt(words[2], file, line.number);
      continue;
    }
    // The word must stand alone. Something like "thick 2" falls through to the five-word check and
    // is refused there.
    if (words.size() == 1 && (words[0] == "thick" || words[0] == "thin")) {
      thick = words[0] == "thick";
      continue;
    }
    if (words.size() != 5) Fail(file, line.number, "expected 'x1 y1 x2 y2 style'");
    Stroke s{};
    s.x1 = ParseInt(words[0], file, line.number) + ox;
    s.y1 = ParseInt(words[1], file, line.number) + oy;
    s.x2 = ParseInt(words[2], file, line.number) + ox;
    s.y2 = ParseInt(words[3], file, line.number) + oy;
    s.style = ParseInt(words[4], file, line.number);
    if (s.style != 4 && s.style != 44 && s.style != 54 && s.style != 184)
      Fail(file, line.number, "the styles are 4, 44, 54 and 184");
    // The range is tested after the origin has been added, so 32000 under an origin of 1000 is
    // refused although both numbers fit by themselves.
    for (int v : {s.x1, s.y1, s.x2, s.y2})
      if (v < -32768 || v > 32767) Fail(file, line.number, "coordinates are 16-bit");
    strokes.push_back(s);
    if (thick) {
      // A segment at exactly 45 degrees counts as flat and is doubled downwards. For example 0 0 2
      // 10 is steep (10 > 2), so its copy is 1 0 3 10; 0 0 10 2 gets the copy 0 1 10 3.
      bool steep = std::abs(s.y2 - s.y1) > std::abs(s.x2 - s.x1);
      Stroke beside = s;
      (steep ? beside.x1 : beside.y1) += 1;
      (steep ? beside.x2 : beside.y2) += 1;
      strokes.push_back(beside);
    }
  }
  return strokes;
}

// Five words per segment in the order of the source line, with neither a count in front nor an end
// mark. The doubled segments are ordinary entries by now, each following its original.
std::vector<uint8_t> StrokeFileBytes(const std::vector<Stroke>& strokes) {
  Bytes out;
  for (const Stroke& s : strokes) {
    out.Word(s.x1);
    out.Word(s.y1);
    out.Word(s.x2);
    out.Word(s.y2);
    out.Word(s.style);
  }
  return out.Data();
}

// ---- BOARDS.DAT -----------------------------------------------------------------
// "zone NAME..." then 10 rows of 15 cells: '.' empty, 0..9 and A..E for the
// block sprites 0..14.
std::vector<Zone> LoadZoneSource(const fs::path& file) {
  std::vector<SourceLine> lines = ReadLines(file);
  std::vector<Zone> zones;
  // The index runs over zone headers and the blank or comment lines between them; the rows of a
  // zone are consumed inside the body.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> words = SplitWords(StripComment(lines[i].text));
    if (words.empty()) continue;
    if (words[0] != "zone") Fail(file, lines[i].number, "expected 'zone'");
    // The last row sits at index i + 10, which must exist before the loop below reads it. A header
    // at index 0 therefore needs at least 11 lines.
    if (i + kZoneRows >= lines.size()) Fail(file, lines[i].number, "a zone has 10 rows");
    Zone zone{};
    for (int r = 0; r < kZoneRows; ++r) {
      const SourceLine& row = lines[i + 1 + r];
      std::string cells = StripComment(row.text);
      // Rows are taken from consecutive lines, so a blank or comment line inside a zone arrives
      // here as 0 cells and is refused. A comment behind the cells is fine, since it has been
      // stripped.
      if (cells.size() != kZoneColumns) Fail(file, row.number, "a zone row has 15 cells");
      for (int c = 0; c < kZoneColumns; ++c) {
        char ch = cells[c];
        int value;
        if (ch == '.') {
          value = -1;
        } else if (ch >= '0' && ch <= '9') {
          value = ch - '0';
        } else if (ch >= 'A' && ch <= 'E') {
          // 'C' gives 10 + 67 - 65 = 12.
          value = 10 + ch - 'A';
        } else {
          // Fail throws, so value is never read unset below.
          Fail(file, row.number, std::string("unknown cell '") + ch + "'");
        }
        zone[r][c] = int16_t(value);
      }
      if (cells.find('.') == std::string::npos) Fail(file, row.number, "a full row would vanish at once");
    }
    // the target is placed on a block of rows 1..7, columns 0..13
    bool candidate = false;
    // Blocks in rows 0, 8 and 9 or in column 14 do not count here. The message gives the same area
    // counted from 1.
    for (int r = 1; r <= 7; ++r)
      for (int c = 0; c <= 13; ++c) candidate = candidate || zone[r][c] >= 0;
    if (!candidate) Fail(file, lines[i].number, "no block in rows 2..8, columns 1..14 to hide the target on");
    zones.push_back(zone);
    // Skips the ten rows just read; the loop's own increment then steps past the header, so i
    // moves on by 11 in total.
    i += kZoneRows;
  }
  if (zones.empty() || zones.size() > 100) Fail(file, 0, "the table holds 1..100 zones");
  return zones;
}

// The number of zones comes first, then 150 words per zone, row by row from the top, with -1 for
// an empty cell.
std::vector<uint8_t> ZoneFileBytes(const std::vector<Zone>& zones) {
  Bytes out;
  out.Word(int(zones.size()));
  for (const Zone& zone : zones)
    for (const auto& row : zone)
      for (int16_t cell : row) out.Word(cell);
  return out.Data();
}

// ---- BLOKZAP.SCO -------------------------------------------------------------------
// "SCORE ZONE SET NAME": the name is the rest of the line, in capitals.
std::vector<ScoreRow> LoadScoreSource(const fs::path& file) {
  std::vector<ScoreRow> rows;
  for (const SourceLine& line : ReadLines(file)) {
    // A '#' starts a comment on these lines too, so a name can never contain one.
    std::string text = StripComment(line.text);
    std::vector<std::string> words = SplitWords(text);
    if (words.empty()) continue;
    if (words.size() < 4) Fail(file, line.number, "expected 'SCORE ZONE SET NAME'");
    ScoreRow row;
    row.score = words[0];
    // The score stays text and is written to the file as typed, so leading zeros are refused: "0"
    // passes, "007" does not.
    if (row.score.empty() || row.score.size() > 9 || row.score.find_first_not_of("0123456789") != std::string::npos ||
        (row.score.size() > 1 && row.score[0] == '0'))
      Fail(file, line.number, "a score is 1..9 digits");
    row.zone = ParseInt(words[1], file, line.number);
    row.set = ParseInt(words[2], file, line.number);
    if (row.zone < 1 || row.zone > 100) Fail(file, line.number, "zones are counted 1..100");
    if (row.set < 0 || row.set > 2) Fail(file, line.number, "sets are 0 (STD), 1 (EXT), 2 (PRO)");
    size_t at = 0;
    // Finds where the third word ends, each search starting behind the previous word. In "5000 5 0
    // ANN" the ends are 4, 6 and 8; searching for "5" from the start would hit the score instead.
    // Cutting the name from the line, rather than joining the words, keeps the spacing inside it.
    for (int w = 0; w < 3; ++w) at = text.find(words[w], at) + words[w].size();
    row.name = StripComment(text.substr(at));
    if (row.name.empty() || row.name.size() > 13) Fail(file, line.number, "a name is 1..13 characters");
    for (char c : row.name)
      if (std::islower(static_cast<unsigned char>(c)) || c < 32 || c > 126 || c == '#' || c == '%')
        Fail(file, line.number, "names are printable capitals");
    // Nine digits at most fit an unsigned long, and the first row has nothing to compare with.
    // Equal scores may follow each other.
    if (!rows.empty() && std::stoul(row.score) > std::stoul(rows.back().score))
      Fail(file, line.number, "scores run from the best down");
    rows.push_back(row);
  }
  if (rows.size() != 10) Fail(file, 0, "the table has exactly ten rows");
  return rows;
}

// Both texts have their length in front because they vary in size. No row count is written;
// LoadScoreSource lets only tables of ten rows through.
std::vector<uint8_t> ScoreFileBytes(const std::vector<ScoreRow>& rows) {
  Bytes out;
  for (const ScoreRow& row : rows) {
    out.Word(int(row.score.size()));
    out.Text(row.score);
    out.Word(int(row.name.size()));
    out.Text(row.name);
    out.Word(row.zone);
    out.Word(row.set);
  }
  return out.Data();
}

}  // namespace assets
