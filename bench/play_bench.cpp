// The game as a player runs it, measured from inside: the real program in
// the real SDL host, taken from the high-score screen into a game with key
// presses, then left to play untouched (the target glitters, a piece falls)
// while the process's processor time, its peak memory and the cost of each
// presentation are read. Each way of showing the picture and each window
// size runs in a process of its own, so peak memory is its own too.
#include "bench/play_bench.h"
#include "bench/process_figures.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/replay_files.h"
#include "desktop/replay_run.h"
#include "game/cycle.h"
#include "host/replay/recording_host.h"
#include "host/sdl/sdl_host.h"

extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Press(SDL_Scancode scancode, SDL_Keycode sym, int hold_ms) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.timestamp = SDL_GetTicks();
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
  if (hold_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  e.type = SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  SDL_PushEvent(&e);
}

namespace {

struct Path {
  const char* name;
  bz::SdlVideo::Path path;
  const char* render_driver;  // SDL's renderer to ask for, or nullptr
};

constexpr Path kPaths[] = {
    {"auto", bz::SdlVideo::Path::kAuto, nullptr},
    {"surface", bz::SdlVideo::Path::kSurface, nullptr},
    {"renderer", bz::SdlVideo::Path::kRenderer, nullptr},
    {"software-renderer", bz::SdlVideo::Path::kRenderer, "software"},
};

}  // namespace

// In the child: the game on this thread, the player and the measuring on
// another. Prints one line and ends the process.
int PlayOne(const char* path_name, int scale, double seconds, int64_t spawned_ns, bool record) {
  const Path* path = nullptr;
  for (const Path& p : kPaths)
    if (std::strcmp(p.name, path_name) == 0) path = &p;
  if (path == nullptr) return 2;
  if (path->render_driver) SDL_SetHint(SDL_HINT_RENDER_DRIVER, path->render_driver);
  static bz::SdlHost host;
  bz::SdlHost::Options options;
  options.title = "BLOKZAP play benchmark";
  options.scale = scale;
  options.video = path->path;
  if (!host.Open(options)) return 1;
  bz::SetHost(&host);
  // Recorded as the launcher records every run: to a file, with the
  // desktop's watcher of games.
  static bz::GameWatch watch;
  static std::string file = std::string(P_tmpdir) + "/blokzap-bench-" + std::to_string(getpid()) + ".bzrec";
  static bz::FileSink sink(file, "blokzap-bench");
  static std::unique_ptr<bz::replay::RecordingHost> recorder;
  if (record) {
    recorder = std::make_unique<bz::replay::RecordingHost>(
        host, sink, bz::DesktopRecordingOptions("blokzap", &watch));
    bz::SetHost(recorder.get());
  }

  std::thread player([&] {
    // The title and its line drawing, the high-score screen, the title
    // menu (set 1), the FIRST ZONE prompt (1 is prepared), the fade-in.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    Press(SDL_SCANCODE_SPACE, SDLK_SPACE, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Press(SDL_SCANCODE_1, SDLK_1, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Press(SDL_SCANCODE_RETURN, SDLK_RETURN, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));

    const bz::SdlVideo::Stats& stats = host.video().stats();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    const int64_t n0 = stats.presentations;
    const double s0 = stats.seconds;
    const int64_t p0 = stats.pixels;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const int64_t n = stats.presentations - n0;
    const double spent = stats.seconds - s0;
    const int64_t px = stats.pixels - p0;
    const int64_t lit = stats.first_lit_ns;
    std::printf("%s %d %.2f %.1f %ld %.3f %.3f %.0f %.1f %s\n", path_name, scale,
                100.0 * cpu / wall, PeakKb() / 1024.0, static_cast<long>(n),
                n ? 1e3 * spent / static_cast<double>(n) : 0.0, 1e3 * stats.longest.load(),
                n ? static_cast<double>(px) / static_cast<double>(n) : 0.0,
                lit ? (lit - spawned_ns) / 1e6 : -1.0, host.RendererName());
    std::fflush(stdout);
    if (record) std::remove(file.c_str());
    std::_Exit(0);
  });
  player.detach();
  bz::RunBlokzap();
}

int PlayTable(const char* self, const std::string& data, double seconds, bool record) {
  std::printf("The game left to play for %.0f s after a key-driven start, a process per line%s.\n"
              "cpu: %% of one core for the whole process; peak: VmHWM; a presentation: mean\n"
              "and longest wall time, output pixels computed; lit: exec to the first picture\n"
              "that is not all black.\n\n",
              seconds, record ? ", every run recorded" : "");
  std::printf("%-18s %-10s %-13s %7s %8s %8s %9s %9s %10s %9s\n", "path", "window", "shown by",
              "cpu %", "peak MB", "shown/s", "mean ms", "max ms", "pixels", "lit ms");
  for (int scale : {3, 6}) {
    for (const Path& p : kPaths) {
      char scale_text[16], seconds_text[32], spawned_text[32];
      std::snprintf(scale_text, sizeof scale_text, "%d", scale);
      std::snprintf(seconds_text, sizeof seconds_text, "%g", seconds);
      int out[2];
      if (pipe(out) != 0) return 1;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      std::snprintf(spawned_text, sizeof spawned_text, "%lld", static_cast<long long>(NowNs()));
      const char* argv[] = {self,         "--data",     data.c_str(),
                            "play-one",   p.name,       scale_text,
                            seconds_text, spawned_text, record ? "record" : "plain",
                            nullptr};
      pid_t pid;
      if (posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        return 1;
      }
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      std::string line;
      char buffer[512];
      ssize_t got;
      while ((got = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<size_t>(got));
      close(out[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      char name[32], shown_by[64];
      int sc;
      double cpu, peak, mean, longest, pixels, lit;
      long count;
      if (std::sscanf(line.c_str(), "%31s %d %lf %lf %ld %lf %lf %lf %lf %63[^\n]", name, &sc, &cpu,
                      &peak, &count, &mean, &longest, &pixels, &lit, shown_by) != 10) {
        std::printf("%-18s %4dx%-5d (no result)\n", p.name, 320 * scale, 240 * scale);
        continue;
      }
      char window[16];
      std::snprintf(window, sizeof window, "%dx%d", 320 * scale, 240 * scale);
      std::printf("%-18s %-10s %-13s %7.2f %8.1f %8.1f %9.3f %9.3f %10.0f %9.0f\n", p.name, window,
                  shown_by, cpu, peak, static_cast<double>(count) / seconds, mean, longest, pixels,
                  lit);
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace bench
