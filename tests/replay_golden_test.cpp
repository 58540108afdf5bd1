// The golden recordings of tests/replays (whole runs: a game that completes a
// zone, one that ends with a new record and a typed name, a zone editor run
// that stores a zone) played back with every check agreeing: a net over
// whole runs. blokzap-golden-replays makes them anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/game_watch.h"
#include "host/replay/replay_format.h"
#include "support/file_text.h"
#include "support/replay_support.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

TEST(GoldenReplayTest, EveryGoldenRecordingStillAgreesWithTheGame) {
  if (!replay_support::GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
  const fs::path dir = fs::path(BLOKZAP_SOURCE_DIR) / "tests" / "replays";
  for (const char* name : {"zone", "record", "editor"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadText(dir / (std::string(name) + ".bzrec"));
    const std::string expected = ReadText(dir / (std::string(name) + ".txt"));
    ASSERT_FALSE(bytes.empty() || expected.empty()) << "tests/replays/" << name << " is missing";
    const std::vector<uint8_t> recording(bytes.begin(), bytes.end());
    const std::string program = replay::Recording::Parse(recording).header().program;
    replay_support::PlayedRun played =
        replay_support::Play(program, recording, {nullptr, replay_support::FolderFiles()});
    std::string printed;
    for (const std::string& note : played.notes)
      if (IsGameNote(note)) printed += note + "\n";
    if (played.end.kind == replay::PlaybackEnd::Kind::kAgreed) printed += "replay verified\n";
    EXPECT_EQ(printed, expected)
        << "tests/replays/" << name << ".bzrec no longer agrees with the game: "
        << played.problem_message << played.end.message
        << "\nWhen the game was changed on purpose, look at how (blokzap --replay shows a"
           " recording), then make the recordings anew: blokzap-golden-replays tests/replays";
  }
}

}  // namespace
}  // namespace bz
