// blokzap-assets --preview DATA OUT: draws the built data files the way the
// game's screens use them, as PNG sheets for a person to look at.
//
// The screens here are sketches made with the same drawing rules as the game
// (frame boxes, gradient bar, the line routine, glyphs shifted from colour 56)
// so that colours, fonts and pictures can be judged in place before the game
// itself shows them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/game_over.h"
#include "assets.h"

namespace assets {
namespace {

// ---- The built files, read back ------------------------------------------------
struct Data {
  Palette palette{};
  int font_w = 0, font_h = 0;
  std::vector<uint8_t> glyphs;  // 224 glyphs
  // Indexed by set first, then by the block value that a zone cell holds.
  std::array<std::array<Picture, kKinds>, kSets> blocks;
  Picture title, p_arrow, n_arrow, apple;
  std::vector<Stroke> strokes;
  std::vector<Zone> zones;
  std::vector<ScoreRow> scores;
};

// Reads a little-endian word: bytes 0x34 0x12 give 0x1234. Past the end it yields 0xFFFF, and at
// moves on by two in either case, so a caller can keep reading fields from a short file.
int Word(const std::vector<uint8_t>& d, size_t& at) {
  int v = at + 1 < d.size() ? d[at] | (d[at + 1] << 8) : 0xFFFF;
  at += 2;
  return v;
}
// Going through int16_t turns 0xFFFF into -1, so a word missing at the end of a file reads as -1.
int SignedWord(const std::vector<uint8_t>& d, size_t& at) { return int16_t(uint16_t(Word(d, at))); }

// A picture is a width word, a height word and then one byte per pixel. at is left just after the
// last pixel, which lets ReadData call this repeatedly on a file of pictures stored back to back.
Picture ReadPicture(const std::vector<uint8_t>& d, size_t& at) {
  int w = Word(d, at), h = Word(d, at);
  Picture p(w, h);
  for (size_t i = 0; i < p.pixels.size() && at < d.size(); ++i) p.pixels[i] = d[at++];
  return p;
}

// The part of d from at on, at most n bytes.
std::string Text(const std::vector<uint8_t>& d, size_t at, int n) {
  // Without this test the begin iterator would lie beyond the end when a length field has carried
  // at past the data.
  if (at >= d.size()) return "";
  return std::string(d.begin() + long(at), d.begin() + long(std::min(d.size(), at + size_t(n))));
}

// Loads everything the sheets need in one pass. The single offset at is shared by the parsers, so
// it has to go back to 0 before each new file.
Data ReadData(const fs::path& dir) {
  Data data;
  data.palette = ReadPaletteFile(dir / "BLOKZAP.PAL");
  std::vector<uint8_t> fnt = ReadFileBytes(dir / "BLOKZAP.FNT");
  size_t at = 0;
  data.font_w = Word(fnt, at);
  data.font_h = Word(fnt, at);
  // The size test asks for 4 header bytes plus 224 glyphs of 100 bytes, 22404 in all. Char indexes
  // the glyphs without a check of its own and relies on this, and the boxes rely on the width of
  // 10.
  if (data.font_w != 10 || data.font_h != 10 || fnt.size() < 4 + 224 * 100)
    throw SourceError("BLOKZAP.FNT is not a font of 10 x 10 glyphs");
  data.glyphs.assign(fnt.begin() + 4, fnt.end());
  for (int set = 0; set < kSets; ++set) {
    std::vector<uint8_t> spr = ReadFileBytes(dir / ("BLOCKS" + std::to_string(set) + ".SPR"));
    at = 0;
    for (int k = 0; k < kKinds; ++k) data.blocks[set][k] = ReadPicture(spr, at);
  }
  auto single = [&](const char* name) { return ReadPictureFile(dir / name); };
  data.title = single("TITLE.SPR");
  data.p_arrow = single("P_ARROW.SPR");
  data.n_arrow = single("N_ARROW.SPR");
  data.apple = single("APPLE.SPR");
  std::vector<uint8_t> sqc = ReadFileBytes(dir / "TITLE.SQC");
  // A stroke takes five words, 10 bytes. The bound is tested before each record, so a tail shorter
  // than that is dropped: 25 bytes give two strokes.
  for (at = 0; at + 10 <= sqc.size();) {
    Stroke s{};
    s.x1 = SignedWord(sqc, at);
    s.y1 = SignedWord(sqc, at);
    s.x2 = SignedWord(sqc, at);
    s.y2 = SignedWord(sqc, at);
    s.style = Word(sqc, at);
    data.strokes.push_back(s);
  }
  std::vector<uint8_t> dat = ReadFileBytes(dir / "BOARDS.DAT");
  at = 0;
  int count = Word(dat, at);
  // Reading stops at 100 zones whatever the count says. Cells beyond the end of the file come out
  // as -1, which the drawing code treats as empty.
  for (int z = 0; z < count && z < 100; ++z) {
    Zone zone{};
    for (auto& row : zone)
      for (auto& cell : row) cell = int16_t(SignedWord(dat, at));
    data.zones.push_back(zone);
  }
  std::vector<uint8_t> sco = ReadFileBytes(dir / "BLOKZAP.SCO");
  at = 0;
  // A row is a length word and that many characters for the score, the same for the name, then the
  // zone and set words. at advances by the stated length even if Text returned less, keeping the
  // fields in step.
  for (int i = 0; i < 10; ++i) {
    ScoreRow row;
    int l1 = Word(sco, at);
    row.score = Text(sco, at, l1);
    at += size_t(l1);
    int l2 = Word(sco, at);
    row.name = Text(sco, at, l2);
    at += size_t(l2);
    row.zone = SignedWord(sco, at);
    row.set = SignedWord(sco, at);
    data.scores.push_back(row);
  }
  return data;
}

// ---- An indexed screen with the game's drawing rules ----------------------------
class Canvas {
 public:
  // The canvas keeps only a reference to data, so the Data object must outlive it. A size other
  // than 320 x 200 does not change the clip limits, which matter to Line alone.
  Canvas(const Data& data, int w = 320, int h = 200) : data_(data), screen_(w, h, 0) {}
  Picture& Screen() { return screen_; }

  // The mask wraps colours into the palette's 256 entries: 258 becomes 2 and -1 becomes 255. Char
  // counts on this when a pen shift leaves the range.
  void Pixel(int x, int y, int c) { screen_.Set(x, y, c & 0xFF); }
  // Both corners are included, so a box from 0 to 8 is 9 pixels wide. If x2 < x1 or y2 < y1
  // nothing is drawn.
  void FillRect(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Pixel(x, y, c);
  }
  void HLine(int x1, int x2, int y, int c) { FillRect(x1, y, x2, y, c); }
  void DrawRect(int x1, int y1, int x2, int y2, int c) {
    HLine(x1, x2, y1, c);
    HLine(x1, x2, y2, c);
    FillRect(x1, y1, x1, y2, c);
    FillRect(x2, y1, x2, y2, c);
  }
  // Because corners are inclusive the box covers w + 1 by h + 1 pixels. Ring i lies i pixels
  // inside the edge in colour first + i * step: first 178, step 3 and five rings give 178, 181,
  // 184, 187, 190.
  void FrameBox(int x, int y, int w, int h, int fill, int first, int step, int rings) {
    int k = rings - 1;
    // The fill reaches under the innermost ring, so it must come before the rings or it would
    // paint over that one.
    FillRect(x + k, y + k, x + w - k, y + h - k, fill);
    int c = first;
    for (int i = 0; i < rings; ++i) {
      DrawRect(x + i, y + i, x + w - i, y + h - i, c);
      c = (c + step) & 0xFF;
    }
  }
  void GradientBar(int x, int y, int w) {
    for (int i = 0; i < 76; ++i) {
      // The four runs mirror each other about the middle: 37 up to 55, 79 down to 61, 61 up to 79,
      // then 55 down to 37. The 76 rows exactly fill a 200-row screen from row 124.
      int c = i <= 18 ? 37 + i : i <= 37 ? 98 - i : i <= 56 ? 23 + i : 112 - i;
      HLine(x, x + w, y + i, c);
    }
  }
  // The line routine of the game, clipped to a viewport.
  void Line(int x1, int y1, int x2, int y2, int c) {
    int dx = x2 - x1, dy = y2 - y1;
    int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    int ax = std::abs(dx), ay = std::abs(dy);
    // The longer axis sets the number of steps. Since the comparisons below are strict, the first
    // pass never moves, so the start is drawn twice and n + 2 passes are needed to reach the end.
    // From (0,0) to (4,2), n is 4 and the six passes draw (0,0), (0,0), (1,0), (2,1), (3,1),
    // (4,2).
    int n = ax > ay ? ax : ay;
    int ex = 0, ey = 0, x = x1, y = y1;
    for (int i = 0; i < n + 2; ++i) {
      // Testing each pixel instead of shortening the line keeps the visible part on the same steps
      // as the unclipped line.
      if (x >= clip_left && x <= clip_right && y >= clip_top && y <= clip_bottom) Pixel(x, y, c);
      ex += ax;
      ey += ay;
      if (ex > n) ex -= n, x += sx;
      if (ey > n) ey -= n, y += sy;
    }
  }
  // Draws each picture pixel as a square of scale x scale, with x and y as the top left corner.
  void Put(const Picture& p, int x, int y, bool transparent = false, int scale = 1) {
    for (int r = 0; r < p.height; ++r)
      for (int c = 0; c < p.width; ++c) {
        int v = p.At(c, r);
        // Colour 0 is a hole only on request; otherwise it is painted and erases what lies below.
        if (transparent && v == 0) continue;
        FillRect(x + c * scale, y + r * scale, x + c * scale + scale - 1, y + r * scale + scale - 1, v);
      }
  }
  void Char(int x, int y, int ch) {
    if (ch < 32 || ch > 255) return;
    // The glyph table begins at code 32, so its 224 entries reach code 255 and 'A' (65) is entry
    // 33.
    const uint8_t* g = &data_.glyphs[size_t(ch - 32) * data_.font_w * data_.font_h];
    for (int r = 0; r < data_.font_h; ++r)
      for (int k = 0; k < data_.font_w; ++k) {
        int v = g[r * data_.font_w + k];
        // Value 0 shows the paper, which makes a glyph cell opaque. Other values keep their
        // distance from 56: with pen 80, value 56 becomes 80 and 59 becomes 83.
        Pixel(x + k, y + r, v == 0 ? paper : (v + pen - 56));
      }
  }
  // Text with the inline codes #Np (pen) and #Nc (paper) and line breaks.
  void Print(int x, int y, const std::string& text) {
    // Remembered for line breaks, which return to the column where the call began. Pen and paper
    // changes made by codes are members and outlast the call, so later prints inherit them.
    int start = x;
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = text[i];
      if (c == '\n' || c == '\r') {
        // Either break character counts by itself, so "\r\n" would move down two lines. With the
        // default gap a line is 10 + 5 = 15 pixels.
        x = start;
        y += data_.font_h + line_gap;
      } else if (c == '#' && i + 1 < text.size() && text[i + 1] == '#') {
        // A doubled '#' prints one, and the extra increment skips its second half.
        Char(x, y, '#');
        x += data_.font_w;
        ++i;
      } else if (c == '#') {
        // Digits are gathered up to the first other character, which is the code letter. In
        // "#56p12340" the pen becomes 56 and 12340 is printed. Without digits the number is 0.
        int n = 0;
        while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) n = n * 10 + (text[++i] - '0');
        // A number that ends the string has no letter and changes nothing. A letter other than p
        // or c is swallowed along with its number.
        if (i + 1 < text.size()) {
          char code = text[++i];
          if (code == 'p') pen = n;
          if (code == 'c') paper = n;
        }
      } else if (c >= 32) {
        Char(x, y, c);
        x += data_.font_w;
      }
    }
  }
  // Player names and the font sample go through here, since a '#' in them would be taken as a code
  // by Print. Line breaks are not handled either.
  void Text(int x, int y, const std::string& text) {  // no codes
    for (char c : text) {
      Char(x, y, static_cast<unsigned char>(c));
      x += data_.font_w;
    }
  }
  void LabelBox(int x, int y, const std::string& text, int fill, int ring, int colour) {
    // The width allows one glyph more than the text, plus 4: seven characters give 84. Pen and
    // paper stay set to the label's colours afterwards.
    FrameBox(x, y, int(text.size() + 1) * 10 + 4, data_.font_h + 14, fill, ring, 1, 5);
    pen = colour;
    paper = fill;
    Text(x + 8, y + 7, text);
  }
  void PromptBox(int x, int y, const std::string& label, const std::string& field, int length) {
    // Room for the label, the field and one spare glyph, plus borders. "FIRST ZONE" with a field
    // of 2 gives (10 + 2 + 1) * 10 + 14 = 144.
    int w = int(label.size() + length + 1) * 10 + 14;
    FrameBox(x, y, w, data_.font_h + 14, 8, 37, 3, 5);
    pen = 215;
    paper = 8;
    Text(x + 8, y + 7, label);
    // The field is placed from the right edge, so it ends at the same distance from the frame for
    // any label.
    int fx = x + w - length * 10 - 7, fy = y + 7;
    FillRect(fx - 1, fy - 1, fx + 10 * length - 1, fy + data_.font_h, 1);
    pen = 14;
    paper = 1;
    std::string padded = field;
    // Pads a short entry with blanks or cuts a long one, so the text always fills exactly the
    // field.
    padded.resize(size_t(length), ' ');
    Text(fx, fy, padded);
    // The cursor stands under the first free place, or under the last one when the field is full.
    // For "1" in a field of 2 it is place 1.
    int cursor = int(field.size() < size_t(length) ? field.size() : size_t(length - 1));
    HLine(fx + 10 * cursor - 1, fx + 10 * cursor + 10, fy + data_.font_h, 14);
  }
  // The offsets are subtracted: a positive dy moves the strokes up and a negative one moves them
  // down.
  void TitleLines(int dx, int dy) {
    for (const Stroke& s : data_.strokes) {
      int x1 = s.x1 - dx, x2 = s.x2 - dx, y1 = s.y1 - dy, y2 = s.y2 - dy;
      // The low byte of the style selects a pair of near-parallel lines in two colours; a style
      // not listed draws nothing. The lines obey the current clip limits.
      switch (s.style & 0xFF) {
        case 4:
          Line(x1, y1, x2, y2, 47), Line(x1, y1 + 1, x2, y2 + 1, 37);
          break;
        case 44:
          Line(x1 - 5, y1 + 4, x2 - 5, y2 + 4, 57), Line(x1 - 5, y1 + 5, x2 - 4, y2 + 5, 56);
          break;
        case 54:
          Line(x1, y1, x2, y2, 71), Line(x1 - 1, y1 + 1, x2 - 1, y2 + 1, 61);
          break;
        case 184:
          Line(x1, y1, x2, y2, 33), Line(x1, y1 + 1, x2, y2 + 1, 32);
          break;
      }
    }
  }
  // A cell of the well at board column c, row r.
  void Cell(int left, int c, int r, int value, int set, bool editor = false, int scale = 1) {
    // Cells repeat every 9 pixels and row 0 starts at y = 12. With left 148, column 1 of row 10
    // lies at (157, 102). left may also be paired with a negative column, as GameScreen does for
    // the next piece.
    int x = left + 9 * c, y = 12 + 9 * r;
    if (value >= 0 && value < kKinds) {
      Put(data_.blocks[set][value], x, y, false, scale);
    } else if (value < 0) {
      // A negative value is an empty cell and is cleared to black; the editor outlines it as well.
      // Values of kKinds or more leave the screen untouched.
      FillRect(x, y, x + 8, y + 8, 0);
      if (editor) DrawRect(x, y, x + 8, y + 8, 2);
    }
  }

  // Shared drawing state: Print, LabelBox and PromptBox change pen and paper, so a caller that
  // needs certain colours must set them after such calls.
  int pen = 0, paper = 0, line_gap = 5;
  int clip_left = 0, clip_right = 319, clip_top = 0, clip_bottom = 199;

 private:
  const Data& data_;
  Picture screen_;
};

// The game's random numbers are the host's; any 0..32767 generator shows the
// same kind of picture.
struct Random {
  uint32_t state;
  int Next() {
    // Unsigned arithmetic wraps modulo 2^32, as this kind of generator needs. A given seed repeats
    // the same sequence, so the same data files give the same sheets on each run.
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
};

// Turns colour indices into RGB and enlarges by whole factors, repeating the nearest pixel through
// the divisions by scale.
void Save(const Data& data, const Picture& screen, const fs::path& file, int scale) {
  std::vector<uint8_t> rgb(size_t(screen.width) * scale * screen.height * scale * 3);
  for (int y = 0; y < screen.height * scale; ++y)
    for (int x = 0; x < screen.width * scale; ++x) {
      const Rgb& c = data.palette[screen.At(x / scale, y / scale)];
      uint8_t* p = &rgb[(size_t(y) * screen.width * scale + x) * 3];
      // Palette levels run from 0 to 63, and larger ones are held at 63. Scaling by 255 / 63 maps
      // 63 to 255 and 32 to 130.
      p[0] = uint8_t(std::lround(std::min(c.r, 63) * 255.0 / 63));
      p[1] = uint8_t(std::lround(std::min(c.g, 63) * 255.0 / 63));
      p[2] = uint8_t(std::lround(std::min(c.b, 63) * 255.0 / 63));
    }
  WritePng(file, screen.width * scale, screen.height * scale, rgb);
}

// The format must contain exactly one conversion for a long. Output beyond 99 characters is cut
// off.
std::string Format(const char* format, long value) {
  char buffer[100];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Where the game would place the target: the first block of rows 11..17,
// columns 1..14 (the game picks one of them at random).
std::pair<int, int> TargetCell(const Zone& zone) {
  // Zone row r is board row r + 10 and zone column c is board column c + 1, so a block at
  // zone[1][0] returns {1, 11}. The scan goes along each row from the top.
  for (int r = 1; r <= 7; ++r)
    for (int c = 0; c <= 13; ++c)
      if (zone[r][c] >= 0) return {c + 1, r + 10};
  // No block in those rows; GameScreen tests for the negative column and leaves the target out.
  return {-1, -1};
}

void DrawBackdrop(Canvas& s, const Data& data, uint32_t seed) {
  s.FillRect(0, 0, 319, 123, 0);
  s.GradientBar(0, 124, 319);
  s.Put(data.apple, 30, 131, true);
  // The random lines may only cover the area above the gradient bar, which starts at row 124. The
  // limit is lifted again after the loop, because TitleLines draws through Line too.
  s.clip_bottom = 123;
  Random random{seed};
  for (int i = 0; i < 400; ++i) {
    // The top value 23 appears only when Next returns 32767, so nearly all lines use colours 176
    // to 198.
    int c = 176 + random.Next() * 23 / 32767;
    int y2 = random.Next() * 200 / 32767, x2 = random.Next() * 320 / 32767;
    int y1 = random.Next() * 200 / 32767, x1 = random.Next() * 320 / 32767;
    // Alternate lines are stretched by 100 pixels in opposite horizontal directions, and both
    // kinds start up to 100 rows above the screen.
    if (i % 2 == 0) {
      s.Line(x1 - 100, y1 - 100, x2 + 100, y2, c);
    } else {
      s.Line(x1 + 100, y1 - 100, x2 - 100, y2, c);
    }
  }
  s.clip_bottom = 199;
  s.FrameBox(0, 61, 130, 62, 8, 178, 3, 5);
  s.FrameBox(90, 7, 56, 54, 0, 152, 1, 5);
  s.FrameBox(150, 0, 148, 197, 0, 224, 1, 5);
  // Drawn last so that the strokes lie over the frames.
  s.TitleLines(110, 50);
}

// zone_index counts from 0 and must be below data.zones.size(); the screen prints it plus one. The
// zone fills the lower ten of the well's twenty rows.
Picture GameScreen(const Data& data, int zone_index, int set) {
  Canvas s(data);
  DrawBackdrop(s, data, 1234u + zone_index);
  const Zone& zone = data.zones[zone_index];
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 15; ++c) s.Cell(148, c + 1, r + 10, zone[r][c], set);
  auto [tc, tr] = TargetCell(zone);
  // Put paints the target over the block already drawn in that cell, so it has to follow the loop.
  if (tc >= 0) s.Put(data.blocks[set][13], 148 + 9 * tc, 12 + 9 * tr);
  // the next piece (a T) in the preview, a falling S in the well
  for (auto [c, r] : {std::pair{1, 0}, {0, 1}, {1, 1}, {2, 1}}) s.Cell(148, -5 + c, 1 + r, 0, set);
  for (auto [c, r] : {std::pair{1, 1}, {2, 1}, {0, 2}, {1, 2}}) s.Cell(148, 7 + c, 3 + r, 3, set);
  s.line_gap = 1;
  s.Print(6, 66, "#8c#15pPOINTS:#56p12340\n#15pLINES :#56p23\r#15pBLOCKS:#56p311");
  s.Print(6, 98, Format("#80pZONE  :#221p%ld \r#80pLEVEL :#221p4 ", zone_index + 1));
  s.Print(180, 1, "#225c#56pTIME:#15p  37");
  return s.Screen();
}

void DrawGameOver(Canvas& s, int left, int set, const Data& data) {
  // The table supplies a block value for each of the 20 x 15 cells, used directly as an index,
  // without the empty case that Cell handles.
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 15; ++c) s.Put(data.blocks[set][bz::gameover_picture[r][c]], left + 9 * c, 12 + 9 * r);
}

Picture TitleMenuScreen(const Data& data) {
  Canvas s(data);
  // The underline goes first because glyph cells are opaque: printed after the title, its paper
  // would wipe rows 9 to 14 of the letters. The next call keeps pen 32 and paper 0.
  s.Print(90, 9, "#0c#32p____________");
  s.Print(90, 5, "BLOKZAP");
  s.Print(90, 25, "#24pBY  ZORBLIK");
  s.Print(60, 45, "#68pDESIGN : KWENTOLA");
  s.Print(1, 83, "#80pCHOOSE BLOCK SET :");
  s.Print(60, 103, "#221p1.- #56pSTANDARD\n#221p2.- #56pEXTENDED\n#221p3.- #56pPROFESSIONAL");
  s.PromptBox(60, 80, "FIRST ZONE", "1", 2);
  return s.Screen();
}

Picture HighScoreScreen(const Data& data) {
  Canvas s(data);
  s.Print(100, 30, "#0c#32pHIGH SCORES");
  s.Print(0, 55, "#216p     ____        _____ ____ ___");
  s.Print(0, 50, "     NAME        SCORE ZONE SET");
  static const char* set_names[] = {"STD", "EXT", "PRO"};
  for (int i = 0; i < 10; ++i) {
    const ScoreRow& row = data.scores[i];
    int y = 70 + 12 * i;
    s.pen = 155;
    // The dots run across the whole line first; name and score then cover the ones beneath them,
    // leaving dots only in the gap.
    for (int x = 0; x <= 210; x += 10) s.Char(x, y, '.');
    s.pen = 56;
    s.Text(0, y, row.name);
    s.pen = 80;
    // Right-aligned to x = 220: a score of five characters starts at 170. The zone number ends at
    // 260 in the same way.
    s.Text(220 - 10 * int(row.score.size()), y, row.score);
    std::string zone = std::to_string(row.zone);
    s.pen = 26;
    s.Text(260 - 10 * int(zone.size()), y, zone);
    s.pen = 104;
    // The set number comes from the file, so it is checked before it indexes the three names.
    s.Text(280, y, row.set >= 0 && row.set <= 2 ? set_names[row.set] : "?");
  }
  return s.Screen();
}

Picture NewRecordScreen(const Data& data) {
  Canvas s(data);
  s.line_gap = 4;
  s.Print(69, 20, "#0c#25p  YOUR SCORE :#56p48210\n#25pYOU SET A NEW RECORD.\n CONGRATULATIONS!!!");
  s.PromptBox(0, 80, "WRITE YOUR NAME", "ZAPPER", 13);
  return s.Screen();
}

void Thumbnail(Canvas& s, const Data& data, int x, int y, int z) {
  static const int thumb_colours[15] = {82, 43, 106, 34, 58, 145, 155, 65, 98, 134, 218, 226, 232, 244, 207};
  s.DrawRect(x, y, x + 33, y + 50, 226);
  s.pen = 153;
  s.paper = 0;
  // "%2ld" puts a blank before a single digit, so that case starts 5 pixels further left and the
  // visible digit still falls near the middle of the frame.
  s.Print(z + 1 < 10 ? x + 2 : x + 7, y + 5, Format("%2ld", z + 1));
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 15; ++c) {
      // Each cell becomes 2 x 2 pixels, so the zone takes 30 x 20 below the number.
      int v = data.zones[z][r][c], px = x + 2 + 2 * c, py = y + 29 + 2 * r;
      if (v < 0 || v > 14) {
        s.FillRect(px, py, px + 1, py + 1, 0);
      } else {
        int e = thumb_colours[v];
        // Four neighbouring shades, from e - 1 to e + 2, give the tiny block some relief.
        s.Pixel(px, py, e - 1), s.Pixel(px + 1, py, e), s.Pixel(px, py + 1, e + 1), s.Pixel(px + 1, py + 1, e + 2);
      }
    }
}

Picture EditorScreen(const Data& data, bool with_question) {
  Canvas s(data);
  s.Put(data.p_arrow, 210, 142);
  s.Put(data.n_arrow, 240, 142);
  s.FrameBox(45, 0, 152, 197, 0, 224, 1, 5);
  // The palette of blocks: values 0 to 9 in the first column and 10 to 14 in the second. Using
  // every other cell row gives the 18-pixel spacing of the frames.
  for (int k = 0; k < 10; ++k) {
    s.Cell(0, 1, 2 * k, k, 8);
    s.DrawRect(3, 8 + 18 * k, 22, 25 + 18 * k, 15);
  }
  for (int k = 0; k < 5; ++k) {
    s.Cell(0, 3, 2 * k, 10 + k, 8);
    s.DrawRect(22, 8 + 18 * k, 40, 25 + 18 * k, 15);
  }
  s.Put(data.blocks[8][5], 153, 75, false, 2);
  s.LabelBox(217, 3, "1.- ADD", 234, 229, 229);
  s.LabelBox(202, 30, "2.- DELETE", 234, 229, 229);
  s.LabelBox(212, 57, "3.- MOVE", 234, 229, 229);
  s.LabelBox(217, 84, "4.- NEW", 234, 229, 229);
  s.LabelBox(207, 111, "5.- CLEAR", 234, 229, 229);
  s.LabelBox(53, 71, "ZONE   ", 209, 205, 205);
  // Shows the second zone, or the first if there is only one. Adding n before subtracting 1 keeps
  // the previous index from going negative, so the neighbours wrap: with 20 zones, zone 0 is
  // preceded by 19.
  int n = int(data.zones.size()), z = 1 % n;
  Thumbnail(s, data, 54, 7, (z + n - 1) % n);
  Thumbnail(s, data, 105, 7, z);
  Thumbnail(s, data, 155, 7, (z + 1) % n);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 15; ++c) s.Cell(0, c + 6, r + 10, data.zones[z][r][c], 8, true);
  s.Print(106, 78, Format("#209c#205p%2ld", z + 1));
  if (with_question) {
    // Both branches draw over finished parts of the screen, so they must come last.
    s.LabelBox(100, 80, "SAVE [Y/N]", 45, 238, 238);
  } else {
    s.LabelBox(217, 3, "1.- ADD", 189, 178, 178);  // ADD while pressed
  }
  return s.Screen();
}

// Every pen the screens use, on each of its papers.
const std::pair<int, int> kPenPaper[] = {
    {15, 8},   {56, 8},   {80, 8},   {221, 8},  {215, 8},  {14, 1},  {15, 225}, {56, 225}, {26, 15},
    {56, 15},  {80, 15},  {32, 0},   {24, 0},   {25, 0},   {26, 0},  {56, 0},   {68, 0},   {80, 0},
    {104, 0},  {153, 0},  {155, 0},  {216, 0},  {221, 0},  {205, 209}, {229, 234}, {238, 45}, {178, 189},
};

// Relative luminance as sRGB defines it: each channel is made linear, then weighted. The weights
// add up to 1, so full white gives 1 and black 0.
double Luminance(const Rgb& c) {
  auto lin = [](int v) {
    double s = std::min(v, 63) / 63.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

Picture FontSheet(const Data& data) {
  const int rows = int(std::size(kPenPaper));
  // One 12-pixel line per colour pair and eight more for the samples below: 27 pairs make 12 * 35
  // + 4 = 424 rows.
  Canvas s(data, 640, 12 * (rows + 8) + 4);
  s.FillRect(0, 0, 639, s.Screen().height - 1, 0);
  int y = 2;
  for (auto [pen, paper] : kPenPaper) {
    s.pen = pen;
    s.paper = paper;
    s.Text(2, y, Format("%3ld", pen) + Format(" ON %-3ld ", paper) + "POINTS: 0123456789 #%.:_-[]/! Zap");
    y += 12;
  }
  s.pen = 56;
  s.paper = 0;
  std::string all;
  for (int c = 32; c < 127; ++c) all += char(c);
  // 640 pixels hold 64 glyphs, so the 95 characters are split into lines of 60 and 35.
  for (size_t i = 0; i < all.size(); i += 60) {
    s.Text(2, y, all.substr(i, 60));
    y += 12;
  }
  s.pen = 15;
  s.paper = 8;
  s.Text(2, y, "The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX!");
  return s.Screen();
}

Picture PaletteSheet(const Data& data) {
  Canvas s(data, 16 * 20, 16 * 20);
  // Colour i sits in column i % 16 and row i / 16. Squares of 19 pixels on a 20-pixel grid leave a
  // thin gap between them.
  for (int i = 0; i < 256; ++i) s.FillRect((i % 16) * 20, (i / 16) * 20, (i % 16) * 20 + 18, (i / 16) * 20 + 18, i);
  return s.Screen();
}

Picture SpriteSheet(const Data& data) {
  // nine sets, 15 sprites each, with the glitter of the target below them
  Canvas s(data, 15 * 12 + 4, kSets * 12 + 4 + 3 * 12);
  for (int set = 0; set < kSets; ++set)
    for (int k = 0; k < kKinds; ++k) s.Put(data.blocks[set][k], 2 + 12 * k, 2 + 12 * set);
  for (int step = 0; step < 45; ++step) {
    // A fresh copy for each step, so the shift of step * 5 counts from the original colours.
    Picture target = data.blocks[8][13];
    for (int i = 0; i < step * 5; ++i)
      for (auto& p : target.pixels)
        if (p != 0) p = p == 255 ? 16 : p + 1;
    s.Put(target, 2 + 12 * (step % 15), 2 + 12 * kSets + 12 * (step / 15));
  }
  return s.Screen();
}

Picture ZoneSheet(const Data& data) {
  int n = int(data.zones.size());
  int across = 8;
  Canvas s(data, across * 140, ((n + across - 1) / across) * 96);
  for (int z = 0; z < n; ++z) {
    int x0 = (z % across) * 140 + 2, y0 = (z / across) * 96 + 2;
    s.DrawRect(x0, y0, x0 + 136, y0 + 91, 224);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 15; ++c) {
        int v = data.zones[z][r][c];
        if (v >= 0) s.Put(data.blocks[8][v], x0 + 1 + 9 * c, y0 + 1 + 9 * r);
      }
  }
  return s.Screen();
}

}  // namespace

Palette ReadPaletteFile(const fs::path& file) {
  std::vector<uint8_t> pal = ReadFileBytes(file);
  if (pal.size() < 768) throw SourceError(file.string() + " is shorter than 768 bytes");
  Palette palette{};
  for (int i = 0; i < 256; ++i) palette[i] = {pal[3 * i + 2], pal[3 * i], pal[3 * i + 1]};
  return palette;
}

Picture ReadPictureFile(const fs::path& file) {
  size_t start = 0;
  return ReadPicture(ReadFileBytes(file), start);
}

void WritePreviews(const fs::path& data_dir, const fs::path& out_dir) {
  Data data = ReadData(data_dir);
  fs::create_directories(out_dir);

  {  // start-up: the title picture with the strokes 70 rows lower
    Canvas s(data);
    s.Put(data.title, 50, 20);
    s.TitleLines(0, -70);
    Save(data, s.Screen(), out_dir / "startup.png", 3);
  }
  Save(data, GameScreen(data, 0, 8), out_dir / "game.png", 3);
  {
    Picture game = GameScreen(data, 5, 0);
    Canvas s(data);
    s.Screen() = game;
    s.FrameBox(15, 127, 71, 24, 15, 128, 1, 5);
    s.Print(22, 134, "#15c#80pPAUSED");
    s.FrameBox(157, 16, 132, 22, 15, 80, 1, 5);
    s.FrameBox(157, 39, 132, 23, 15, 80, 1, 5);
    s.Print(169, 22, "#15c#26pSECONDS#56p  37");
    s.Print(169, 45, "#15c#26pBONUS: #56p 504");
    Save(data, s.Screen(), out_dir / "game_boxes.png", 3);
  }
  {
    Picture game = GameScreen(data, 12, 3);
    Canvas s(data);
    s.Screen() = game;
    s.FrameBox(15, 127, 101, 24, 15, 104, 1, 5);
    s.Print(22, 134, "#15c#80pSOUND ");
    s.Text(82, 134, "OFF");
    Save(data, s.Screen(), out_dir / "game_sound.png", 3);
  }
  Save(data, TitleMenuScreen(data), out_dir / "title_menu.png", 3);
  Save(data, HighScoreScreen(data), out_dir / "scores.png", 3);
  Save(data, NewRecordScreen(data), out_dir / "new_record.png", 3);
  Save(data, EditorScreen(data, true), out_dir / "editor.png", 3);
  Save(data, EditorScreen(data, false), out_dir / "editor_add.png", 3);
  {
    Canvas s(data, 3 * 140, 3 * 196);
    for (int set = 0; set < kSets; ++set) {
      Canvas well(data, 136, 194);
      DrawGameOver(well, 0, set, data);
      s.Put(well.Screen(), (set % 3) * 140, (set / 3) * 196 - 12);
    }
    Save(data, s.Screen(), out_dir / "game_over.png", 2);
  }
  Save(data, FontSheet(data), out_dir / "font.png", 2);
  Save(data, PaletteSheet(data), out_dir / "palette.png", 2);
  Save(data, SpriteSheet(data), out_dir / "sprites.png", 6);
  Save(data, ZoneSheet(data), out_dir / "zones.png", 1);

  // the contrast of every pen's ramp on its papers, weakest shade first
  std::printf("pen on paper: weakest / mean contrast of the 4 glyph shades\n");
  for (auto [pen, paper] : kPenPaper) {
    double lp = Luminance(data.palette[paper]);
    double weakest = 99, sum = 0;
    for (int k = 0; k < 4; ++k) {
      double l = Luminance(data.palette[(pen + k) & 0xFF]);
      double ratio = (std::max(l, lp) + 0.05) / (std::min(l, lp) + 0.05);
      weakest = std::min(weakest, ratio);
      sum += ratio;
    }
    std::printf("  %3d on %3d: %5.2f / %5.2f\n", pen, paper, weakest, sum / 4);
  }
}

}  // namespace assets
