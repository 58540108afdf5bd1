// What the SDL2 host costs and how well it keeps time: the price of showing
// a picture, of one poll of the play loop, the pace of a fall step, the
// accuracy of the waits, the processor time of a game that waits for input,
// how long a fade is seen, and how fast the speaker sound is made.
//
//   blokzap-bench [--hidden]
//
// Runs for about 15 seconds in a window of its own (hidden with --hidden)
// and prints one line per measurement. Without a display, run it with
// SDL_VIDEODRIVER=dummy or under xvfb-run.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/play_bench.h"
#include "bench/process_figures.h"
#include "bench/replay_bench.h"
#include "gfx/palette.h"
#include "host/sdl/sdl_host.h"
#include "host/shared/speaker_synth.h"
#include "host/shared/video_out.h"
#include "platform/dos.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::CpuSeconds;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Wall time and processor share of a stretch of work.
struct Span {
  Clock::time_point wall = Clock::now();
  double cpu = CpuSeconds();
  double WallSeconds() const { return Seconds(Clock::now() - wall); }
  double CpuShare() const { return (CpuSeconds() - cpu) / WallSeconds(); }
};

void Row(const char* what, double value, const char* unit, const char* note = "") {
  std::printf("%-44s %12.3f %-8s %s\n", what, value, unit, note);
}

void FillTestPicture(uint8_t* vga, int frame) {
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) vga[y * 320 + x] = static_cast<uint8_t>(x + y + frame);
  }
}

void BenchConversion() {
  std::vector<uint8_t> vga(bz::Host::kScreenBytes);
  std::vector<uint32_t> frame(bz::Host::kScreenBytes);
  uint8_t dac[768];
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i % 64);
  uint32_t argb[256];
  FillTestPicture(vga.data(), 0);
  const int n = 2000;
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    dac[0] = static_cast<uint8_t>(i & 63);
    bz::DacToArgb(dac, argb);
    bz::ConvertFrame(vga.data(), argb, frame.data());
    bz::DrawPointer(frame.data(), i % 320, i % 200);
  }
  Row("picture through the DAC, with pointer", Seconds(Clock::now() - t) / n * 1e6, "us");
}

void BenchPresent(bz::SdlHost& host) {
  const int n = 300;
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    FillTestPicture(bz::Vga(), i);
    host.PresentNow();
  }
  Row("one presentation (changed picture)", Seconds(Clock::now() - t) / n * 1e3, "ms");
}

// The play loop's poll: a key peek and the two button queries, then a wait
// until the poll's share of time (4 ms) is over. Every tenth poll changes a
// 9 x 9 cell, as the glittering target does, so the window is redrawn as
// often as in a game.
void BenchPlayLoop(bz::SdlHost& host) {
  const int polls = 241;  // one fall step at level 0
  const uint32_t share = 4;
  double host_time = 0;
  Span span;
  uint32_t start = host.TicksMs();
  for (int i = 0; i < polls; ++i) {
    auto t = Clock::now();
    bz::PeekKey();
    bz::NowSeconds();
    for (uint16_t b = 0; b < 2; ++b) {
      uint16_t ax = 5, bx = b, cx = 0, dx = 0;
      host.MouseCall(ax, bx, cx, dx);
    }
    host_time += Seconds(Clock::now() - t);
    if (i % 10 == 0) {
      for (int y = 0; y < 9; ++y) std::memset(bz::Vga() + (100 + y) * 320 + 200, i / 10, 9);
    }
    host.WaitUntilMs(start + share * static_cast<uint32_t>(i + 1));
  }
  const double wall = span.WallSeconds();
  Row("one poll (key peek, time, two button queries)", host_time / polls * 1e6, "us");
  Row("fall step at level 0 (241 polls of 4 ms)", wall * 1e3, "ms", "(964 ms wanted)");
  Row("processor share during play", span.CpuShare() * 100, "% core");
}

void BenchDelays(bz::SdlHost& host) {
  for (uint32_t ms : {1u, 3u, 7u, 30u}) {
    double worst = 0, sum = 0;
    const int n = ms < 10 ? 100 : 20;
    for (int i = 0; i < n; ++i) {
      auto t = Clock::now();
      host.DelayMs(ms);
      double late = Seconds(Clock::now() - t) * 1e3 - ms;
      sum += late;
      worst = std::max(worst, late);
    }
    char what[64];
    std::snprintf(what, sizeof what, "DelayMs(%u): mean / worst lateness", ms);
    char note[32];
    std::snprintf(note, sizeof note, "worst %.3f ms", worst);
    Row(what, sum / n, "ms", note);
  }
}

// A wait of ten seconds, as the program sits in DelayMs.
void BenchLongDelay(bz::SdlHost& host) {
  Span span;
  host.DelayMs(10000);
  Row("processor share, DelayMs(10000)", span.CpuShare() * 100, "% core");
}

// The play loop's polls for ten seconds with nothing pressed and nothing
// drawn: a key peek, the time and the two button queries every 4 ms.
void BenchIdlePolling(bz::SdlHost& host) {
  Span span;
  uint32_t start = host.TicksMs();
  for (uint32_t i = 0; i < 2500; ++i) {
    bz::PeekKey();
    bz::NowSeconds();
    for (uint16_t b = 0; b < 2; ++b) {
      uint16_t ax = 5, bx = b, cx = 0, dx = 0;
      host.MouseCall(ax, bx, cx, dx);
    }
    host.WaitUntilMs(start + 4 * (i + 1));
  }
  Row("processor share, play polls 10 s, no key", span.CpuShare() * 100, "% core");
}

// A screen that waits for a key or a click polls without pause; the host
// must sleep through it.
void BenchWaitingLoop() {
  Span span;
  uint64_t polls = 0;
  while (span.WallSeconds() < 10.0) {
    bz::PeekKey();
    uint16_t ax = 5, bx = 0, cx = 0, dx = 0;
    bz::host().MouseCall(ax, bx, cx, dx);
    ax = 5, bx = 1;
    bz::host().MouseCall(ax, bx, cx, dx);
    ++polls;
  }
  Row("processor share, key-or-click wait 10 s", span.CpuShare() * 100, "% core");
  Row("  polls made in it", static_cast<double>(polls), "");
}

Uint32 PressSpace(Uint32, void*) {
  bench::Press(SDL_SCANCODE_SPACE, SDLK_SPACE, 0);
  return 0;
}

void BenchReadKey() {
  Span span;
  auto pressed = Clock::now() + std::chrono::milliseconds(2000);
  SDL_AddTimer(2000, PressSpace, nullptr);
  uint16_t word = bz::ReadKey();
  double late = Seconds(Clock::now() - pressed) * 1e3;
  Row("processor share, ReadKey waiting 2 s", span.CpuShare() * 100, "% core");
  Row("  key delivered after the press", late, "ms", word == 0x3920 ? "(Space)" : "(wrong key!)");
}

// How late 1 ms waits end while the picture changes every 40 ms, as it does
// while the target glitters (a 9 x 9 cell) or, worse, when all of it
// changes. Each wait is timed from its call to its return.
enum class Changes { kNone, kCell, kWhole };

void BenchShortWaits(bz::SdlHost& host, Changes what) {
  std::vector<double> late;
  const int waits = 3000;
  late.reserve(waits);
  auto next_change = Clock::now();
  int changes = 0;
  for (int i = 0; i < waits; ++i) {
    if (what != Changes::kNone && Clock::now() >= next_change) {
      ++changes;
      if (what == Changes::kWhole) {
        FillTestPicture(bz::Vga(), changes);
      } else {
        const int x = 100 + (changes * 37) % 120, y = 40 + (changes * 53) % 120;
        for (int r = 0; r < 9; ++r) std::memset(bz::Vga() + (y + r) * 320 + x, changes, 9);
      }
      next_change += std::chrono::milliseconds(40);
    }
    auto t = Clock::now();
    host.DelayMs(1);
    late.push_back(Seconds(Clock::now() - t) * 1e3 - 1.0);
  }
  std::sort(late.begin(), late.end());
  double sum = 0;
  for (double v : late) sum += v;
  const char* name = what == Changes::kWhole  ? "DelayMs(1), whole picture changing"
                     : what == Changes::kCell ? "DelayMs(1), a cell changing"
                                              : "DelayMs(1), nothing changing";
  char note[96];
  std::snprintf(note, sizeof note, "p50 %.3f  p99 %.3f  max %.3f ms late", late[late.size() / 2],
                late[late.size() * 99 / 100], late.back());
  Row(name, sum / static_cast<double>(late.size()), "ms late", note);
}

// The fades of the game with its own palette: delay 0 runs as fast as the
// uploads go, delay 30 waits 7 ms a step (16 x 7 = 112 ms).
void BenchFades() {
  bz::LoadPalette();
  FillTestPicture(bz::Vga(), 0);
  struct {
    const char* what;
    void (*fade)(int16_t);
    int16_t delay;
    const char* wanted;
  } fades[] = {{"FadeIn(0)", bz::FadeIn, 0, "(no waiting)"},
               {"FadeOut(0)", bz::FadeOut, 0, "(no waiting)"},
               {"FadeIn(30)", bz::FadeIn, 30, "(112 ms of waiting)"},
               {"FadeOut(30)", bz::FadeOut, 30, "(112 ms of waiting)"}};
  for (auto& f : fades) {
    auto t = Clock::now();
    f.fade(f.delay);
    Row(f.what, Seconds(Clock::now() - t) * 1e3, "ms", f.wanted);
  }
}

void BenchSpeaker() {
  bz::SpeakerSynth synth(48000);
  std::vector<float> buffer(256);
  const int seconds = 10;
  auto t = Clock::now();
  for (int64_t s = 0; s < 48000LL * seconds; s += 256) {
    // A new tone every millisecond, as the effects sweep the speaker.
    for (int64_t at = s; at < s + 256; at += 48) {
      synth.Schedule(at + 512, static_cast<uint16_t>(200 + (at / 48) % 4000));
    }
    synth.Render(buffer.data(), 256);
  }
  double took = Seconds(Clock::now() - t);
  Row("speaker sound, a tone change each ms", took / seconds * 100, "% core");
}

}  // namespace

int main(int argc, char** argv) {
  bool hidden = false;
  std::string data = "data";
  std::vector<std::string> scenarios;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--hidden") {
      hidden = true;
    } else if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "host" || a == "waits" || a == "fades" || a == "play" || a == "play-recorded") {
      scenarios.push_back(a);
    } else if (a == "play-one" && i + 5 < argc) {
      // A child of the play scenario.
      if (chdir(data.c_str()) != 0) return 1;
      return bench::PlayOne(argv[i + 1], std::atoi(argv[i + 2]), std::atof(argv[i + 3]),
                            std::atoll(argv[i + 4]), std::string(argv[i + 5]) == "record");
    } else if (a == "replay" && i + 1 < argc) {
      const std::string file = std::filesystem::absolute(argv[i + 1]).string();
      if (chdir(data.c_str()) != 0) return 1;
      return bench::ReplayBench(file.c_str());
    } else if (a == "record-session" && i + 2 < argc) {
      const std::string file = std::filesystem::absolute(argv[i + 2]).string();
      if (chdir(data.c_str()) != 0) return 1;
      return bench::RecordSession(std::atof(argv[i + 1]), file.c_str(), !hidden);
    } else {
      std::fprintf(stderr,
                   "usage: blokzap-bench [--hidden] [--data DIR] [host] [waits] [fades] [play]\n"
                   "                     [play-recorded]\n"
                   "       blokzap-bench [--hidden] [--data DIR] record-session SECONDS FILE\n"
                   "       blokzap-bench --data DIR replay FILE\n");
      return 2;
    }
  }
  if (scenarios.empty()) scenarios = {"host", "waits", "fades", "play"};
  // The fades and the game use the game's data files.
  // The play scenario starts this program again for each of its runs.
  char exe[4096] = {};
  std::string self = readlink("/proc/self/exe", exe, sizeof exe - 1) > 0 ? exe : argv[0];
  if (chdir(data.c_str()) != 0) {
    std::fprintf(stderr, "blokzap-bench: no data folder %s (give it with --data)\n", data.c_str());
    return 1;
  }
  char here[4096];
  if (getcwd(here, sizeof here)) data = here;
  if (scenarios.size() == 1 && scenarios[0] == "play") return bench::PlayTable(self.c_str(), data, 10);
  if (scenarios.size() == 1 && scenarios[0] == "play-recorded") {
    return bench::PlayTable(self.c_str(), data, 10, true);
  }

  bz::SdlHost host;
  bz::SdlHost::Options options;
  options.title = "BLOKZAP host benchmark";
  options.show_window = !hidden;
  if (!host.Open(options)) return 1;
  SDL_InitSubSystem(SDL_INIT_TIMER);
  bz::SetHost(&host);
  bz::SetGraphicsMode();

  std::printf("video driver %s, renderer %s, audio %s, display %.1f Hz\n",
              SDL_GetCurrentVideoDriver(), host.RendererName(),
              host.SoundOpen() ? SDL_GetCurrentAudioDriver() : "none",
              1.0 / std::chrono::duration<double>(host.FrameInterval()).count());
  for (const std::string& scenario : scenarios) {
    if (scenario == "host") {
      BenchConversion();
      BenchPresent(host);
      BenchPlayLoop(host);
      BenchDelays(host);
      BenchLongDelay(host);
      BenchIdlePolling(host);
      BenchWaitingLoop();
      BenchReadKey();
      BenchSpeaker();
    } else if (scenario == "waits") {
      BenchShortWaits(host, Changes::kNone);
      BenchShortWaits(host, Changes::kCell);
      BenchShortWaits(host, Changes::kWhole);
    } else if (scenario == "fades") {
      BenchFades();
    }
  }
  host.Close();
  for (const std::string& scenario : scenarios) {
    if (scenario == "play") bench::PlayTable(self.c_str(), data, 10);
    if (scenario == "play-recorded") bench::PlayTable(self.c_str(), data, 10, true);
  }
  return 0;
}
