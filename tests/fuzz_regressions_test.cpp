// Replays every input a fuzzer once found a fault with (fuzz/regressions/
// <target>/) and the hand-made seeds (fuzz/seeds/<target>/) through the same
// bodies the fuzz targets run: each must end bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "program_targets.h"
#include "targets.h"

namespace {

using Body = std::function<bz::fuzz::Outcome(const uint8_t*, size_t)>;

const std::map<std::string, Body>& Targets() {
  static const std::map<std::string, Body> targets = {
      {"palette_fuzz", bz::fuzz::FuzzPalette},
      {"picture_fuzz", bz::fuzz::FuzzPicture},
      {"block_sets_fuzz", bz::fuzz::FuzzBlockSets},
      {"title_strokes_fuzz", bz::fuzz::FuzzTitleStrokes},
      {"font_fuzz", bz::fuzz::FuzzFont},
      {"zones_fuzz", bz::fuzz::FuzzZones},
      {"high_scores_fuzz", bz::fuzz::FuzzHighScores},
      {"replay_fuzz", bz::fuzz::FuzzReplay},
      {"game_fuzz", bz::fuzz::FuzzGame},
      {"editor_fuzz", bz::fuzz::FuzzEditor},
  };
  return targets;
}

// Runs every file of fuzz/<folder>/<target>/ through its target; returns
// how many ran.
int ReplayFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  int replayed = 0;
  for (const auto& [name, run] : Targets()) {
    fs::path dir = fs::path(BLOKZAP_SOURCE_DIR) / "fuzz" / folder / name;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().string());
      EXPECT_EQ(run(bytes.data(), bytes.size()).fault, "");
      ++replayed;
    }
  }
  return replayed;
}

TEST(FuzzRegressions, EverySavedCaseRunsBounded) {
  EXPECT_GT(ReplayFolder("regressions"), 0);
}

TEST(FuzzRegressions, EveryHandMadeSeedRunsBounded) {
  EXPECT_GT(ReplayFolder("seeds"), 0);
  // And every target on an empty file, the shortest input there is.
  for (const auto& [name, run] : Targets()) {
    SCOPED_TRACE(name + " on an empty file");
    EXPECT_EQ(run(nullptr, 0).fault, "");
  }
}

// The data files the game comes with pass every check of the targets, and
// end no target with a fatal report.
TEST(FuzzRegressions, TheGameDataRunsThroughEveryTarget) {
  const std::map<std::string, std::string> files = {
      {"palette_fuzz", "BLOKZAP.PAL"}, {"picture_fuzz", "APPLE.SPR"},  {"block_sets_fuzz", "BLOCKS4.SPR"},
      {"title_strokes_fuzz", "TITLE.SQC"}, {"font_fuzz", "BLOKZAP.FNT"}, {"zones_fuzz", "BOARDS.DAT"},
      {"high_scores_fuzz", "BLOKZAP.SCO"},
  };
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name + " on " + file);
    std::ifstream in(std::filesystem::path(BLOKZAP_DATA_DIR) / file, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bz::fuzz::Outcome o = Targets().at(name)(bytes.data(), bytes.size());
    EXPECT_EQ(o.fault, "");
    EXPECT_FALSE(o.exited) << o.output;
  }
}

}  // namespace
