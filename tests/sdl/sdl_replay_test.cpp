// A run recorded on the SDL host (window-less drivers, real time) plays back
// with every check agreeing: the recording's predictions hold for a real
// clock's jitter, and a run ended by closing the window ends its recording.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "data/high_scores.h"
#include "desktop/game_watch.h"
#include "desktop/replay_files.h"
#include "desktop/replay_run.h"
#include "game/cycle.h"
#include "game/field.h"
#include "host/sdl/sdl_host.h"
#include "support/replay_support.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

void TapKey(SDL_Scancode scancode, SDL_Keycode sym) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.timestamp = SDL_GetTicks();
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
}

// The player: the desktop's watcher, and keys pressed as the game comes to
// where they are wanted. Leaves the high scores, takes block set 1 and zone
// 1, drops pieces and closes the window when the third piece is dealt.
class Player final : public replay::Watcher {
 public:
  void Seeded() override {
    watch_.Seeded();
    playing_ = true;
  }
  void End(std::vector<std::string>& notes) override { watch_.End(notes); }
  void Look(std::vector<std::string>& notes) override {
    watch_.Look(notes);
    if (!started_ && hs.high_scores[0].score_text[0] != '\0') {
      started_ = true;
      TapKey(SDL_SCANCODE_SPACE, SDLK_SPACE);
      TapKey(SDL_SCANCODE_1, SDLK_1);
      TapKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
    }
    if (playing_ && field.blocks != blocks_) {
      blocks_ = field.blocks;
      if (blocks_ >= 3) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      } else {
        for (int i = 0; i < 22; ++i) TapKey(SDL_SCANCODE_DOWN, SDLK_DOWN);
      }
    }
  }

 private:
  GameWatch watch_;
  bool started_ = false;
  bool playing_ = false;
  uint16_t blocks_ = 0;
};

// In a process of its own (the SDL host's Exit ends the process): the game
// in folder, recorded into path.
[[noreturn]] void RecordGame(const fs::path& folder, const fs::path& path) {
  if (chdir(folder.c_str()) != 0) std::_Exit(3);
  static SdlHost host;
  static Player player;
  static FileSink sink(path, "blokzap");
  static replay::RecordingHost* recorder = nullptr;
  SdlHost::Options options;
  options.show_window = false;
  options.sound = false;
  options.before_exit = [](int code) {
    if (recorder) recorder->End(code);
  };
  if (!host.Open(options)) std::_Exit(4);
  static replay::RecordingHost recording(host, sink, DesktopRecordingOptions("blokzap", &player));
  recorder = &recording;
  SetHost(&recording);
  RunBlokzap();
}

TEST(SdlReplayTest, ARunRecordedInTheWindowVerifies) {
  if (!replay_support::GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
  const fs::path dir = fs::temp_directory_path() / ("blokzap-sdl-replay-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data");
  for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / "data" / entry.path().filename());
  }
  const fs::path path = dir / "run.bzrec";

  const pid_t child = fork();
  if (child == 0) RecordGame(dir / "data", path);
  ASSERT_GT(child, 0);
  // A generous deadline for the start-up, the screens and three pieces.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the recorded game did not come to its end";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the window was closed

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  replay_support::PlayedRun played =
      replay_support::Play("blokzap", bytes, {nullptr, replay_support::FolderFiles(dir / "data")});
  ASSERT_TRUE(played.played) << played.problem_message;
  EXPECT_EQ(played.end.kind, replay::PlaybackEnd::Kind::kAgreed) << played.end.message;
  EXPECT_EQ(played.end.exit_code, 0);
  ASSERT_EQ(played.notes.size(), 1u);
  // The pieces (and so the points) follow the time of day the run began at.
  EXPECT_EQ(played.notes[0].rfind("game 1: set 1, zone ", 0), 0u) << played.notes[0];
  EXPECT_NE(played.notes[0].find(", blocks 3 (unfinished)"), std::string::npos) << played.notes[0];
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bz
