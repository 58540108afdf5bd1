// Builds every data file into the output folder.
#include "assets.h"

namespace assets {

// Turns each text source into its binary file, and draws the remaining pictures in code, one
// output after another. The block kinds and the font are kept after their own files are written,
// because the title picture takes its colours and motto from them; they must be loaded before it.
// Files written before a failing source stay in the output folder.
void BuildAll(const fs::path& sources, const fs::path& output) {
  fs::create_directories(output);
  Palette palette = LoadPaletteSource(sources / "palette.txt");
  WriteFile(output / "BLOKZAP.PAL", PaletteFileBytes(palette));

  Font font = LoadFontSource(sources / "font.txt");
  WriteFile(output / "BLOKZAP.FNT", FontFileBytes(font));

  BlockKinds kinds = LoadBlockSource(sources / "blocks.txt");
  for (int set = 0; set < kSets; ++set)
    WriteFile(output / ("BLOCKS" + std::to_string(set) + ".SPR"), BlockFileBytes(DrawBlockSet(kinds, set)));

  // One picture per file, whereas a block set file holds one for each kind in a row.
  auto write_picture = [&](const char* name, const Picture& picture) {
    Bytes out;
    AppendPicture(out, picture);
    WriteFile(output / name, out.Data());
  };
  write_picture("TITLE.SPR", DrawTitlePicture(kinds, font));
  write_picture("P_ARROW.SPR", DrawArrow(true));
  write_picture("N_ARROW.SPR", DrawArrow(false));
  write_picture("APPLE.SPR", DrawApple());

  WriteFile(output / "TITLE.SQC", StrokeFileBytes(LoadStrokeSource(sources / "title_strokes.txt")));
  WriteFile(output / "BOARDS.DAT", ZoneFileBytes(LoadZoneSource(sources / "zones.txt")));
  WriteFile(output / "BLOKZAP.SCO", ScoreFileBytes(LoadScoreSource(sources / "scores.txt")));
}

}  // namespace assets
