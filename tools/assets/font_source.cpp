// BLOKZAP.FNT from the text-art in assets/font.txt.
#include <algorithm>

#include "assets.h"

namespace assets {

// Reads glyphs drawn as text into palette indices, which FontFileBytes then writes out in code
// order. A 'rows' line sets the shade that '#' takes in each row and must precede the first glyph.
// Each glyph is a header line followed directly by its rows.
Font LoadFontSource(const fs::path& file) {
  std::vector<SourceLine> lines = ReadLines(file);
  Font font;
  std::array<int, kGlyphSize> row_shade{};
  bool have_rows = false;
  std::array<bool, kGlyphCount> defined{};

  for (size_t i = 0; i < lines.size(); ++i) {
    const SourceLine& line = lines[i];
    int code = -1;
    if (line.text.rfind("char ", 0) == 0 && line.text.size() >= 6) {
      // "char X": X is taken as written, so '#' names the hash sign here
      if (line.text.find_first_not_of(" \t", 6) != std::string::npos)
        Fail(file, line.number, "a 'char' line names one character");
      // Without the cast, a byte above 127 would be negative where char is signed and fail the
      // range check.
      code = static_cast<unsigned char>(line.text[5]);
    } else {
      std::vector<std::string> words = SplitWords(StripComment(line.text));
      if (words.empty()) continue;
      if (words[0] == "rows") {
        if (words.size() != kGlyphSize + 1) Fail(file, line.number, "'rows' gives a shade for each of the 10 rows");
        for (int r = 0; r < kGlyphSize; ++r) {
          row_shade[r] = ParseInt(words[r + 1], file, line.number);
          if (row_shade[r] < 1 || row_shade[r] > 4) Fail(file, line.number, "shades are 1..4");
        }
        // A later 'rows' line affects only the glyphs after it.
        have_rows = true;
        continue;
      }
      if (words[0] != "code" || words.size() != 2) Fail(file, line.number, "expected 'rows', 'char X' or 'code N'");
      code = ParseInt(words[1], file, line.number);
    }
    if (code < 32 || code > 255) Fail(file, line.number, "glyph codes are 32..255");
    if (!have_rows) Fail(file, line.number, "the 'rows' line must come before the glyphs");
    if (defined[code - 32]) Fail(file, line.number, "glyph " + std::to_string(code) + " given twice");
    defined[code - 32] = true;
    // The last row is at i + 10: a header at index 5 needs at least 16 lines.
    if (i + kGlyphSize >= lines.size()) Fail(file, line.number, "a glyph needs 10 rows");
    auto& glyph = font.glyphs[code - 32];
    for (int r = 0; r < kGlyphSize; ++r) {
      // Rows skip StripComment, since '#' is a pixel here.
      const SourceLine& row = lines[i + 1 + r];
      if (row.text.size() != kGlyphSize) Fail(file, row.number, "a glyph row has exactly 10 characters");
      for (int c = 0; c < kGlyphSize; ++c) {
        char ch = row.text[c];
        int shade;
        if (ch == '.') {
          shade = 0;
        } else if (ch == '#') {
          shade = row_shade[r];
        } else if (ch >= '1' && ch <= '4') {
          shade = ch - '0';
        } else {
          Fail(file, row.number, std::string("unknown glyph pixel '") + ch + "'");
        }
        // Shades 1..4 become kFontBase..kFontBase + 3; 0 stays 0, which the title's motto leaves
        // undrawn.
        glyph[r * kGlyphSize + c] = shade == 0 ? 0 : uint8_t(kFontBase + shade - 1);
        font.shades = std::max(font.shades, shade);
      }
    }
    // Skips the rows; the loop's own ++i then steps past the header.
    i += kGlyphSize;
  }
  // Only 32..126 are required; higher codes are optional.
  for (int code = 32; code <= 126; ++code) {
    if (!defined[code - 32]) Fail(file, 0, "no glyph for code " + std::to_string(code));
  }
  return font;
}

// No codes are stored, so a glyph's position gives its code: 65 is entry 33, counted from 0.
std::vector<uint8_t> FontFileBytes(const Font& font) {
  Bytes out;
  out.Word(kGlyphSize);
  out.Word(kGlyphSize);
  for (const auto& glyph : font.glyphs) out.Append(std::vector<uint8_t>(glyph.begin(), glyph.end()));
  return out.Data();
}

}  // namespace assets
