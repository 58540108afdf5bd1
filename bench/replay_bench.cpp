/*
 * Measures recording and playback of whole program runs. RecordSession makes a recording by
 * letting a second thread press random keys in the real game, while ReplayBench reads such a file,
 * tallies its records and plays it back five times under the clock. Both put their host in place
 * with SetHost before they start the program, which then runs on the calling thread. A playback
 * pass comes back to its caller by an exception. ReplayBench ends by scaling the per-call cost
 * found by RecordingCostNs to the input rate of the run it has just played.
 */
#include "bench/replay_bench.h"

#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "bench/play_bench.h"
#include "bench/process_figures.h"
#include "desktop/game_watch.h"
#include "desktop/replay_files.h"
#include "desktop/replay_run.h"
#include "editor/zone_editor.h"
#include "game/cycle.h"
#include "host/disk/disk_files.h"
#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "program/reset.h"
#include "host/sdl/sdl_host.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Thrown from the playback's finished callback and caught in ReplayBench: it carries the end
// result out through the running program's frames, so the next pass can start in the same process.
struct Finished {
  bz::replay::PlaybackEnd end;
};

// A host that answers at once and does nothing, with a clock that moves a
// millisecond every fourth question, as the play loop's polls do.
class NullHost final : public bz::Host {
 public:
  uint8_t* DisplayMemory() override { return vga_; }
  void SetGraphicsMode() override {}
  void SetTextMode() override {}
  void SetDacBlock(int, int, const uint8_t*) override {}
  // The comma expression advances the clock and still answers 0, no key. Calls 1 to 3 leave ms_ at
  // 0 and call 4 makes it 1, so 4,000,000 calls pass 1,000 seconds of this clock.
  uint16_t PeekKey() override { return ++calls_ % 4 == 0 ? (++ms_, 0) : 0; }
  uint16_t ReadKey() override { return 0; }
  void SetFastRepeat() override {}
  bool MouseDriverPresent() override { return true; }
  void MouseCall(uint16_t&, uint16_t&, uint16_t&, uint16_t&) override {}
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void DelayMs(uint32_t) override {}
  int32_t NowSeconds() override { return static_cast<int32_t>(ms_ / 1000); }
  uint32_t TicksMs() override { return ms_; }
  void WaitUntilMs(uint32_t) override {}
  std::unique_ptr<bz::HostFile> OpenRead(const char*) override { return nullptr; }
  std::unique_ptr<bz::HostFile> OpenWrite(const char*) override { return nullptr; }
  void* Allocate(size_t) override { return nullptr; }
  void Release(void*) override {}
  uint32_t FreeMemory() override { return 0; }
  // Must not return, by its declaration, and there is no program here to end, so it aborts.
  [[noreturn]] void Exit(int) override { std::abort(); }
  void PrintText(const char*) override {}

 private:
  uint8_t vga_[kScreenBytes] = {};
  uint64_t calls_ = 0;
  uint32_t ms_ = 0;
};

// What recording adds to one input call (the look at the clock, the
// prediction, the check of the screen once a second of the clock, the
// watcher's look), in nanoseconds.
double RecordingCostNs() {
  constexpr int kCalls = 4'000'000;
  NullHost plain;
  const auto t0 = Clock::now();
  // Adding up the answers keeps the loops from being optimized away. NullHost answers 0 each time,
  // so a "?" in the output means that an answer changed on its way through the recorder.
  uint32_t sum = 0;
  for (int i = 0; i < kCalls; ++i) sum += plain.PeekKey();
  const double bare = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  NullHost inner;
  bz::replay::MemorySink sink;
  bz::GameWatch watch;
  bz::replay::RecordingHost recorder(inner, sink, bz::DesktopRecordingOptions("blokzap", &watch));
  const auto t1 = Clock::now();
  for (int i = 0; i < kCalls; ++i) sum += recorder.PeekKey();
  const double recorded = std::chrono::duration<double, std::nano>(Clock::now() - t1).count();
  if (sum != 0) std::printf("?");
  // Subtracting the bare loop removes the cost of the loop and of NullHost itself.
  return (recorded - bare) / kCalls;
}

}  // namespace

int RecordSession(double seconds, const char* file, bool show_window) {
  // These are static so that the captureless before_exit callback can reach recorder.
  static bz::SdlHost host;
  static bz::GameWatch watch;
  static bz::FileSink sink(file, "blokzap-bench");
  static bz::replay::RecordingHost* recorder = nullptr;
  bz::SdlHost::Options options;
  options.title = "BLOKZAP recorded session";
  options.show_window = show_window;
  options.sound = false;
  // The pointer is null until the recording host exists, so an exit before that has nothing to
  // end.
  options.before_exit = [](int code) {
    if (recorder) recorder->End(code);
  };
  if (!host.Open(options)) return 1;
  // Built when control gets here, so only after the host has opened; the sink above is built even
  // if opening fails.
  static bz::replay::RecordingHost recording(host, sink, bz::DesktopRecordingOptions("blokzap", &watch));
  recorder = &recording;
  bz::SetHost(&recording);

  std::thread player([seconds] {
    struct Key {
      SDL_Scancode scancode;
      SDL_Keycode sym;
    };
    // Mostly moves and drops; Space, Enter, 1 and Backspace take the player
    // through the screens between games.
    const Key keys[] = {{SDL_SCANCODE_LEFT, SDLK_LEFT},     {SDL_SCANCODE_RIGHT, SDLK_RIGHT},
                        {SDL_SCANCODE_UP, SDLK_UP},         {SDL_SCANCODE_DOWN, SDLK_DOWN},
                        {SDL_SCANCODE_DOWN, SDLK_DOWN},     {SDL_SCANCODE_LEFT, SDLK_LEFT},
                        {SDL_SCANCODE_RIGHT, SDLK_RIGHT},   {SDL_SCANCODE_SPACE, SDLK_SPACE},
                        {SDL_SCANCODE_RETURN, SDLK_RETURN}, {SDL_SCANCODE_1, SDLK_1},
                        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE}};
    // The fixed seed repeats the same choice of keys and pauses with the same standard library,
    // though not their exact timing.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(keys)) - 1);
    std::uniform_int_distribution<int> pause(150, 450);
    // Taken before the three-second start wait, which therefore counts: 10 seconds leave about 7
    // for keys, and 3 or fewer leave none.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    while (Clock::now() < end) {
      const Key& k = keys[pick(random)];
      Press(k.scancode, k.sym, 40);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  // The thread holds seconds by value and its other data as its own locals, so it needs nothing
  // from this stack frame.
  player.detach();
  bz::RunBlokzap();
}

// Returns 1 for an unreadable file and 2 for one that cannot be played. A pass that does not agree
// is printed with its message but still gives 0.
int ReplayBench(const char* file) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = bz::ReadRecordingFile(file, &error);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", file, error.c_str());
    return 1;
  }
  const bz::replay::Recording recording = bz::replay::Recording::Parse(*bytes);
  if (!recording.Playable()) {
    std::fprintf(stderr, "%s: %s\n", file, recording.message().c_str());
    return 2;
  }

  // What the recording holds, by kind of record.
  std::map<std::string, std::pair<long, long>> kinds;  // count, bytes
  // A run record stands for count calls and an answer for one; the other kinds add none.
  uint64_t calls = 0;
  bz::replay::RecordReader reader(recording.stream());
  // A record's length is the distance to the next one's start, hence the look ahead. Starts at 0,
  // 5 and 12 in a stream of 20 bytes give 5, 7 and 8.
  std::optional<bz::replay::Record> r = reader.Next();
  while (r) {
    std::optional<bz::replay::Record> next = reader.Next();
    const size_t end = next ? next->at : recording.stream().size();
    std::string kind;
    using Kind = bz::replay::Record::Kind;
    switch (r->kind) {
      case Kind::kRun: kind = "runs of predicted answers"; calls += r->count; break;
      case Kind::kAnswer: kind = bz::replay::CallName(r->call); ++calls; break;
      case Kind::kMark: kind = "time marks"; break;
      case Kind::kCheck: kind = "checks"; break;
      case Kind::kNote: kind = "notes"; break;
      case Kind::kEnd: kind = "the end"; break;
    }
    kinds[kind].first += 1;
    kinds[kind].second += static_cast<long>(end - r->at);
    r = next;
  }
  std::printf("%s: %zu bytes, a recording of %s %s, %llu input calls\n", file, bytes->size(),
              recording.header().program.c_str(), recording.header().program_version.c_str(),
              static_cast<unsigned long long>(calls));
  std::printf("  %-44s %9s %9s\n", "records", "count", "bytes");
  for (const auto& [kind, v] : kinds) std::printf("  %-44s %9ld %9ld\n", kind.c_str(), v.first, v.second);
  std::printf("  %-44s %9s %9zu\n", "header and chunk framing", "",
              bytes->size() - recording.stream().size());

  // The caller must already have changed into the data folder; main does so after making the
  // recording's path absolute.
  bz::DiskFolder folder(".");
  uint64_t last_run_ms = 0;
  for (int i = 0; i < 5; ++i) {
    bz::GameWatch watch;
    int games = 0;
    watch.on_note = [&games](const std::string& note) { games += bz::IsGameNote(note) ? 1 : 0; };
    bz::replay::PlaybackOptions options;
    options.data_files = [&folder](const char* name) { return folder.OpenRead(name); };
    options.watcher = &watch;
    options.finished = [](const bz::replay::PlaybackEnd& end) { throw Finished{end}; };
    bz::replay::PlaybackHost player(recording, options);
    bz::SetHost(&player);
    // The previous pass was left by an exception in mid-run, so the program's state is reset
    // before each start.
    bz::ResetAllState();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    bz::replay::PlaybackEnd end;
    // The header's program name picks what to run: the zone editor for "blokzap-editor", the game
    // for any other name.
    try {
      (recording.header().program == "blokzap-editor" ? bz::RunZoneEditorProgram : bz::RunBlokzap)();
    } catch (const Finished& f) {
      end = f.end;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // The peak is the process's high-water mark, so it cannot fall from one pass to the next.
    std::printf("verify %d: %s of run, %d games, %s; %.3f s wall, %.3f s processor, peak %.1f MB\n",
                i + 1, bz::replay::RunTime(end.run_ms).c_str(), games,
                end.kind == bz::replay::PlaybackEnd::Kind::kAgreed ? "agreed" : end.message.c_str(),
                wall, cpu, PeakKb() / 1024.0);
    // The player is destroyed at the end of this pass, and the global host must not keep pointing
    // to it.
    bz::SetHost(nullptr);
    last_run_ms = end.run_ms;
  }
  // What recording this run cost, at its own rate of input calls.
  const double ns = RecordingCostNs();
  // For example, 120,000 calls in 60,000 ms are 2,000 a second. At 50 ns each that is 100,000 ns
  // per second, and dividing by 1e7 gives 0.01% of a core. A run of zero length gives a rate of 0
  // instead of a division by zero.
  const double per_second = last_run_ms ? static_cast<double>(calls) * 1000.0 / static_cast<double>(last_run_ms) : 0;
  std::printf("recording: %.0f ns more per input call; at this run's %.0f calls a second, %.4f%% of a core\n",
              ns, per_second, ns * per_second / 1e7);
  return 0;
}

}  // namespace bench
