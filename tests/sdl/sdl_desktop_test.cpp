// The SDL2 host on the desktop, on SDL's window-less driver: the window
// opens where and as large as it was left and is followed to the end, and
// F12 saves the picture without giving the game a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ask_for_news.h"
#include "desktop/screenshot.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_window_place.h"
#include "platform/dos.h"
#include "support/png_read.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

TEST(SdlWindowPlaceTest, TheWindowOpensAsAskedAndIsFollowedToTheEnd) {
  SdlHost host;
  SdlHost::Options options;
  options.show_window = false;
  options.sound = false;
  WindowPlace place;
  place.width = 500;
  place.height = 400;
  place.x = 20;
  place.y = 30;
  options.place = place;
  ASSERT_TRUE(host.Open(options));
  SetHost(&host);
  SDL_Window* window = host.window();
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowPosition(window, &x, &y);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 400);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);

  WindowPlaceKeeper keeper(window, place);
  SDL_SetWindowSize(window, 700, 520);
  SDL_SetWindowPosition(window, 40, 50);
  // The window-less driver moves without a word; a window system says it.
  SDL_Event moved{};
  moved.type = SDL_WINDOWEVENT;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  moved.window.windowID = SDL_GetWindowID(window);
  moved.window.data1 = 40;
  moved.window.data2 = 50;
  SDL_PushEvent(&moved);
  DelayMs(2);
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  DelayMs(2);
  WindowPlace now = keeper.Now();  // in full screen: the window it was
  EXPECT_TRUE(now.fullscreen);
  EXPECT_EQ(now.width, 700);
  EXPECT_EQ(now.height, 520);
  EXPECT_EQ(now.x, 40);
  EXPECT_EQ(now.y, 50);
  SDL_SetWindowFullscreen(window, 0);
  DelayMs(2);
  now = keeper.Now();
  EXPECT_FALSE(now.fullscreen);
  EXPECT_EQ(now.width, 700);
  EXPECT_EQ(now.x, 40);

  // A place on no display (one that is gone) is not used.
  WindowPlace gone = place;
  gone.x = -5000;
  EXPECT_FALSE(OnSomeDisplay(gone).x);
  EXPECT_EQ(OnSomeDisplay(gone).width, 500);
  EXPECT_EQ(OnSomeDisplay(place).x, 20);
  SetHost(nullptr);
}

TEST(SdlWindowPlaceTest, AWindowLeftInFullScreenOpensInFullScreen) {
  SdlHost host;
  SdlHost::Options options;
  options.show_window = false;
  options.sound = false;
  WindowPlace place;
  place.width = 640;
  place.height = 480;
  place.fullscreen = true;
  options.place = place;
  ASSERT_TRUE(host.Open(options));
  EXPECT_TRUE(SDL_GetWindowFlags(host.window()) & SDL_WINDOW_FULLSCREEN);
  WindowPlaceKeeper keeper(host.window(), place);
  EXPECT_TRUE(keeper.Now().fullscreen);
  EXPECT_EQ(keeper.Now().width, 640);
}


TEST(SdlScreenshotTest, F12SavesThePictureAndGivesNoKey) {
  std::string tmpl = (fs::temp_directory_path() / "blokzap-f12-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const char* old = std::getenv("XDG_PICTURES_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("XDG_PICTURES_DIR", dir.c_str(), 1);

  SdlHost host;
  SdlHost::Options options;
  options.show_window = false;
  options.sound = false;
  options.screenshot = TakeScreenshot;  // as the programs have it
  ASSERT_TRUE(host.Open(options));
  SetHost(&host);
  SetGraphicsMode();
  uint8_t dac[768] = {};
  dac[3 * 7 + 0] = 63;  // colour 7: red
  dac[3 * 9 + 2] = 21;  // colour 9: a dark blue
  SetDacBlock(0, 256, dac);
  host.DisplayMemory()[0] = 7;                // the top-left pixel
  host.DisplayMemory()[199 * 320 + 319] = 9;  // the bottom-right one

  testing::internal::CaptureStdout();
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.keysym.scancode = SDL_SCANCODE_F12;
    e.key.keysym.sym = SDLK_F12;
    SDL_PushEvent(&e);
  }
  AskForNews();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(PeekKey(), 0);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir / "blokzap")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(said, "Screenshot saved: " + files[0].string() + "\n");
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = ReadPngRgb(files[0], &w, &h);
  ASSERT_EQ(w, 1600);
  ASSERT_EQ(h, 1200);
  auto at = [&](int px, int py) {
    const uint8_t* p = &rgb[(size_t(py) * w + px) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(4, 5), (std::vector<int>{255, 0, 0}));  // the block of 5 x 6
  EXPECT_EQ(at(5, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(at(0, 6), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(at(1599, 1199), (std::vector<int>{0, 0, 85}));  // 21 of 63 is 85 of 255
  EXPECT_EQ(at(1595, 1194), (std::vector<int>{0, 0, 85}));

  SetHost(nullptr);
  host.Close();
  if (saved) {
    setenv("XDG_PICTURES_DIR", saved->c_str(), 1);
  } else {
    unsetenv("XDG_PICTURES_DIR");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bz
