// The SDL2 host on SDL's window-less driver: the window's keys, mouse and
// close button as the game sees them, the pace of its waits, and that a
// waiting game sleeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ask_for_news.h"
#include "host/sdl/sdl_host.h"
#include "host/shared/picture_scaler.h"
#include "host/shared/present_cost.h"
#include "host/shared/video_out.h"
#include "platform/dos.h"

namespace bz {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void PushKey(SDL_Scancode scancode, SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE,
             bool os_repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.timestamp = SDL_GetTicks();
  e.key.repeat = os_repeat;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void Tap(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  PushKey(scancode, sym, true, mod);
  PushKey(scancode, sym, false, mod);
}

void PushMouse(Uint32 type, int x, int y, Uint8 button = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
  }
  SDL_PushEvent(&e);
}

class SdlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SdlHost::Options options;
    options.title = "test";
    options.show_window = false;
    ASSERT_TRUE(host.Open(options));
    SetHost(&host);
  }
  void TearDown() override {
    SetHost(nullptr);
    host.Close();
  }
  std::vector<uint16_t> Keys() {
    AskForNews();
    std::vector<uint16_t> words;
    while (PeekKey() != 0) words.push_back(ReadKey());
    return words;
  }
  uint16_t Mouse(uint16_t function, uint16_t button, uint16_t* x = nullptr,
                 uint16_t* y = nullptr) {
    uint16_t ax = function, bx = button, cx = 0, dx = 0;
    host.MouseCall(ax, bx, cx, dx);
    if (x) *x = cx;
    if (y) *y = dx;
    return bx;
  }

  SdlHost host;
};

using Words = std::vector<uint16_t>;

TEST_F(SdlHostTest, WindowKeysBecomeBiosWords) {
  Tap(SDL_SCANCODE_LEFT, SDLK_LEFT);
  Tap(SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM);
  Tap(SDL_SCANCODE_KP_4, SDLK_KP_4);
  Tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
  Tap(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
  Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
  Tap(SDL_SCANCODE_P, SDLK_p, KMOD_LSHIFT);
  PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
  Tap(SDL_SCANCODE_P, SDLK_p, KMOD_CAPS);  // Caps Lock as the system reports it
  Tap(SDL_SCANCODE_Z, SDLK_y);  // the Y of a German keyboard is where Z is here
  PushKey(SDL_SCANCODE_RALT, SDLK_RALT, true);
  Tap(SDL_SCANCODE_S, SDLK_s);
  PushKey(SDL_SCANCODE_RALT, SDLK_RALT, false);
  EXPECT_EQ(Keys(), (Words{0x4B00, 0x4B34, 0x4B00, 0x1C0D, 0x1C0D, 0x011B, 0x1950, 0x1950,
                           0x1579, 0x1F00}));
}

TEST_F(SdlHostTest, TheSystemsOwnRepeatIsIgnored) {
  PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN, true);
  for (int i = 0; i < 5; ++i) PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN, true, KMOD_NONE, true);
  PushKey(SDL_SCANCODE_DOWN, SDLK_DOWN, false);
  EXPECT_EQ(Keys(), (Words{0x5000}));
}

TEST_F(SdlHostTest, AltEnterIsTheWindowsAndNotTheGames) {
  Tap(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  EXPECT_EQ(Keys(), Words{});
}

TEST_F(SdlHostTest, TheMouseSpansTheDriversRangeOverThePicture) {
  int w = 0, h = 0;
  SDL_GetWindowSize(host.window(), &w, &h);
  uint16_t x, y;
  PushMouse(SDL_MOUSEMOTION, 0, 0);
  AskForNews();
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  PushMouse(SDL_MOUSEMOTION, w - 1, h - 1);
  AskForNews();
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 199);
  PushMouse(SDL_MOUSEMOTION, w / 2, h / 2);
  AskForNews();
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 100);

  // Presses and releases are counted with their place; a lost window lets
  // go of a held button.
  PushMouse(SDL_MOUSEBUTTONDOWN, 0, h - 1, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEMOTION, w - 1, 0);
  AskForNews();
  EXPECT_EQ(Mouse(5, 0, &x, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 199);
  EXPECT_EQ(Mouse(3, 0), 1);  // still held
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  AskForNews();
  EXPECT_EQ(Mouse(3, 0), 0);
  EXPECT_EQ(Mouse(6, 0), 1);
  PushMouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_MIDDLE);  // the driver has two buttons
  AskForNews();
  EXPECT_EQ(Mouse(3, 0), 0);
}

TEST_F(SdlHostTest, WaitsAreNeverShortAndDacLoadsNeverWait) {
  auto t = Clock::now();
  DelayMs(20);
  EXPECT_GE(Clock::now() - t, milliseconds(20));
  const uint32_t target = host.TicksMs() + 15;
  host.WaitUntilMs(target);
  EXPECT_GE(static_cast<int32_t>(host.TicksMs() - target), 0);

  // A fade with no delay goes as fast as its uploads: seventeen of them
  // take far less than the one display frame each used to wait for. The
  // fastest of a few fades counts, as a busy machine may hold up any one;
  // uploads that waited would make every fade last sixteen frames.
  uint8_t dac[768] = {};
  auto fastest = Clock::duration::max();
  for (int fade = 0; fade < 5; ++fade) {
    t = Clock::now();
    for (int step = 0; step <= 16; ++step) {
      std::memset(dac, step * 4, sizeof dac);
      SetDacBlock(0, 256, dac);
    }
    fastest = std::min(fastest, Clock::now() - t);
  }
  EXPECT_LT(fastest, host.FrameInterval());
}

TEST_F(SdlHostTest, AScreenWaitingForAKeyOrClickSleeps) {
  // Such a screen asks again and again without a pause; a spinning host
  // would answer tens of thousands of times in 0.4 s, one that sleeps
  // between the questions a few dozen at most (fewer on a busy machine). A
  // host that slept there as long as a read of a key does (a quarter of a
  // second a question) would answer only once.
  const auto t = Clock::now();
  int polls = 0;
  while (Clock::now() - t < milliseconds(400)) {
    PeekKey();
    Mouse(5, 0);
    Mouse(5, 1);
    ++polls;
  }
  EXPECT_LT(polls, 400);
  EXPECT_GE(polls, 2);
  Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
  EXPECT_EQ(PeekKey(), 0x3920);  // and a key still ends it at once
}

// The picture each way of showing it puts in the window: the DAC's colours
// of display memory, 4:3, centred on black, every picture pixel with an
// area of its own colour, and every row of the picture as tall as the next
// within one output row.
class SdlPictureTest : public ::testing::TestWithParam<SdlVideo::Path> {
 protected:
  bool Open(SdlHost& host) {
    SdlHost::Options options;
    options.show_window = false;
    options.sound = false;
    options.video = GetParam();
    if (!host.Open(options)) return false;
    SetHost(&host);
    return true;
  }
  void TearDown() override { SetHost(nullptr); }
};

TEST_P(SdlPictureTest, ThePictureLandsWhereItShould) {
  SdlHost host;
  ASSERT_TRUE(Open(host));
  uint8_t dac[768];
  for (int i = 0; i < 256; ++i) {
    dac[3 * i] = static_cast<uint8_t>(i & 63);
    dac[3 * i + 1] = static_cast<uint8_t>((i >> 6) * 20);
    dac[3 * i + 2] = static_cast<uint8_t>(63 - (i & 63));
  }
  SetDacBlock(0, 256, dac);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) Vga()[y * 320 + x] = static_cast<uint8_t>(x + y);
  auto colour = [&](int x, int y) {
    const uint8_t* c = dac + 3 * Vga()[y * 320 + x];
    return 0xFF000000u | uint32_t{DacComponentTo8Bit(c[0])} << 16 |
           uint32_t{DacComponentTo8Bit(c[1])} << 8 | DacComponentTo8Bit(c[2]);
  };

  for (auto [w, h] : {std::pair{1000, 720}, std::pair{1280, 1000}}) {
    SDL_SetWindowSize(host.window(), w, h);
    AskForNews();
    host.PresentNow();
    std::vector<uint32_t> out;
    int ow = 0, oh = 0;
    ASSERT_TRUE(host.video().ReadOutput(&out, &ow, &oh));
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    const Rect r = PictureRect(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        if (!inside) {
          ASSERT_EQ(out[y * w + x] & 0xFFFFFFu, 0u) << x << "," << y;
        }
      }
    }
    // The middle of every picture pixel's area shows its colour exactly.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int ox = r.x + (2 * x + 1) * r.w / 640, oy = r.y + (2 * y + 1) * r.h / 400;
        ASSERT_EQ(out[oy * w + ox] | 0xFF000000u, colour(x, y)) << x << "," << y << " at " << w;
      }
    }
    // Down the middle of the first column: how many output rows show each
    // picture row's own colour.
    std::vector<int> rows(200, 0);
    const int ox = r.x + r.w / 640;
    for (int oy = r.y; oy < r.y + r.h; ++oy) {
      for (int y = 0; y < 200; ++y)
        if ((out[oy * w + ox] | 0xFF000000u) == colour(0, y)) ++rows[y];
    }
    auto [fewest, most] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_LE(*most - *fewest, 1) << w << "x" << h;
    EXPECT_GE(*fewest, r.h / 200 - 1);
  }
}

// Only what changed is drawn again, in as many parts as the time allows:
// the window then shows what drawing all of it anew shows.
TEST_P(SdlPictureTest, ChangesDrawnInPartsMatchTheWholePicture) {
  SdlHost host;
  ASSERT_TRUE(Open(host));
  SDL_SetWindowSize(host.window(), 1100, 700);
  uint8_t dac[768];
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i * 7 % 64);
  SetDacBlock(0, 256, dac);
  for (int i = 0; i < 64000; ++i) Vga()[i] = static_cast<uint8_t>(i * 13 / 7);
  AskForNews();
  host.PresentNow();
  // The fixed cost of a presentation is learnt from as many small ones as
  // the estimate keeps: one held up by a busy machine then does not make a
  // part look as dear as the whole change.
  for (int i = 0; i < PresentCost::kKept; ++i) {
    Vga()[i] = static_cast<uint8_t>(Vga()[i] + 1);
    host.PresentNow();
  }

  // A cell of the well glitters, a line is drawn, and the pointer shows.
  for (int y = 0; y < 9; ++y) std::memset(Vga() + (100 + y) * 320 + 200, 77, 9);
  std::memset(Vga() + 150 * 320, 5, 320);
  uint16_t ax = 1, bx = 0, cx = 0, dx = 0;
  host.MouseCall(ax, bx, cx, dx);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 500;
  e.motion.y = 300;
  SDL_PushEvent(&e);
  AskForNews();
  SdlVideo& video = host.video();
  host.PresentNow();
  if (GetParam() == SdlVideo::Path::kSurface) {
    // A third of the picture changes, and each part may take only a little
    // more time than the least that shows anything.
    std::memset(Vga() + 10 * 320, 9, 320 * 70);
    auto budget = std::chrono::nanoseconds(1000);
    int parts = 0;
    do {
      if (host.PresentWithin(budget)) {
        ++parts;
      } else {
        budget *= 2;
      }
    } while (video.Unfinished() || parts == 0);
    EXPECT_GT(parts, 1);
  }
  std::vector<uint32_t> drawn, whole;
  int w = 0, h = 0;
  ASSERT_TRUE(video.ReadOutput(&drawn, &w, &h));
  video.Invalidate();
  host.PresentNow();
  ASSERT_TRUE(video.ReadOutput(&whole, &w, &h));
  EXPECT_TRUE(drawn == whole);
}

INSTANTIATE_TEST_SUITE_P(BothWays, SdlPictureTest,
                         ::testing::Values(SdlVideo::Path::kSurface, SdlVideo::Path::kRenderer),
                         [](const auto& info) {
                           return info.param == SdlVideo::Path::kSurface ? "WindowSurface"
                                                                          : "Renderer";
                         });

class SdlHostExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "blokzap-sdl-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    std::ofstream(dir / "BLOKZAP.SCO") << "old table";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // In the child: a host in the folder, a table half written, then the events.
  static void WriteThen(const std::filesystem::path& dir, std::vector<SDL_Event> events,
                        bool break_check) {
    if (chdir(dir.c_str()) != 0) std::abort();
    SdlHost host;
    SdlHost::Options options;
    options.show_window = false;
    if (!host.Open(options)) std::abort();
    SetHost(&host);
    if (break_check) BreakCheckOn();
    auto f = OpenWrite("BLOKZAP.SCO");
    f->WriteText("new table, half");
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    PeekKey();
    ReadKey();
    std::abort();  // not reached: the program has ended
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
  std::string Table() {
    std::ifstream in(dir / "BLOKZAP.SCO");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir;
};

TEST_F(SdlHostExitTest, ClosingTheWindowEndsAtOnceAndLeavesNoHalfWrittenFile) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EXIT(WriteThen(dir, {quit}, false), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Table(), "old table");
  EXPECT_EQ(Names(), std::vector<std::string>{"BLOKZAP.SCO"});
}

TEST_F(SdlHostExitTest, CtrlBreakEndsTheProgramOnlyWithBreakChecking) {
  SDL_Event brk{};
  brk.type = SDL_KEYDOWN;
  brk.key.keysym.scancode = SDL_SCANCODE_PAUSE;
  brk.key.keysym.sym = SDLK_PAUSE;
  brk.key.keysym.mod = KMOD_LCTRL;
  SDL_Event ctrl = brk;
  ctrl.key.keysym.scancode = SDL_SCANCODE_LCTRL;
  ctrl.key.keysym.sym = SDLK_LCTRL;
  EXPECT_EXIT(WriteThen(dir, {ctrl, brk}, true), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Table(), "old table");

  SdlHost host;
  SdlHost::Options options;
  options.show_window = false;
  ASSERT_TRUE(host.Open(options));
  SetHost(&host);
  PushKey(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  PushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, KMOD_LCTRL);
  AskForNews();
  EXPECT_EQ(PeekKey(), 0xFFFF);  // the word 0 waits, and the program goes on
  EXPECT_EQ(ReadKey(), 0);
  SetHost(nullptr);
}

TEST(SdlHostExit, ExitEndsWithTheCode) {
  EXPECT_EXIT(
      {
        SdlHost host;
        SdlHost::Options options;
        options.show_window = false;
        if (!host.Open(options)) std::abort();
        SetHost(&host);
        SetTextMode();
        Exit(1);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace bz
