// The SDL2 host on SDL's window-less driver: the window's keys, mouse and
// close button as the game sees them, the pace of its waits, and that a
// waiting game sleeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/sdl/sdl_host.h"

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
    DelayMs(1);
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
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  PushMouse(SDL_MOUSEMOTION, w - 1, h - 1);
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 199);
  PushMouse(SDL_MOUSEMOTION, w / 2, h / 2);
  Mouse(3, 0, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 100);

  // Presses and releases are counted with their place; a lost window lets
  // go of a held button.
  PushMouse(SDL_MOUSEBUTTONDOWN, 0, h - 1, SDL_BUTTON_LEFT);
  PushMouse(SDL_MOUSEMOTION, w - 1, 0);
  EXPECT_EQ(Mouse(5, 0, &x, &y), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 199);
  EXPECT_EQ(Mouse(3, 0), 1);  // still held
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  EXPECT_EQ(Mouse(3, 0), 0);
  EXPECT_EQ(Mouse(6, 0), 1);
  PushMouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_MIDDLE);  // the driver has two buttons
  EXPECT_EQ(Mouse(3, 0), 0);
}

TEST_F(SdlHostTest, WaitsAreNeverShortAndDacLoadsWaitForTheNextPicture) {
  auto t = Clock::now();
  DelayMs(20);
  EXPECT_GE(Clock::now() - t, milliseconds(20));
  const uint32_t target = host.TicksMs() + 15;
  host.WaitUntilMs(target);
  EXPECT_GE(static_cast<int32_t>(host.TicksMs() - target), 0);

  uint8_t dac[768] = {};
  SetDacBlock(0, 256, dac);
  t = Clock::now();
  SetDacBlock(0, 256, dac);
  EXPECT_GE(Clock::now() - t, host.FrameInterval() - milliseconds(1));
}

TEST_F(SdlHostTest, AScreenWaitingForAKeyOrClickSleeps) {
  // Such a screen asks again and again without a pause; a spinning host
  // would answer tens of thousands of times in 0.4 s, one that sleeps
  // between the questions a few dozen at most.
  const auto t = Clock::now();
  int polls = 0;
  while (Clock::now() - t < milliseconds(400)) {
    PeekKey();
    Mouse(5, 0);
    Mouse(5, 1);
    ++polls;
  }
  EXPECT_LT(polls, 400);
  EXPECT_GT(polls, 5);
  Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
  EXPECT_EQ(PeekKey(), 0x3920);  // and a key still ends it at once
}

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
  DelayMs(1);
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
