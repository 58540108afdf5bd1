// Game controllers on the SDL2 host, with SDL's virtual joystick on the
// window-less driver: a pad plugged in gives key words, its held directions
// repeat with the keyboard's typematic, and pulling it out lets go of
// everything.
#include <gtest/gtest.h>

#include <vector>

#include "ask_for_news.h"
#include "host/sdl/sdl_host.h"
#include "platform/dos.h"

namespace bz {
namespace {

using Words = std::vector<uint16_t>;

class SdlPadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hidden window never has the keyboard; SDL would keep the pad's
    // events from a window without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SdlHost::Options options;
    options.title = "test";
    options.show_window = false;
    options.sound = false;
    ASSERT_TRUE(host.Open(options));
    SetHost(&host);
  }
  void TearDown() override {
    if (joystick) SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    SetHost(nullptr);
    host.Close();
  }

  // A pad of SDL's standard layout: button n is SDL's game-controller
  // button n, axis n its axis n.
  void Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "virtual pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr);
    AskForNews();
    ASSERT_EQ(host.pads().Count(), 1);
  }
  void Unplug() {
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    SDL_JoystickDetachVirtual(index);
    index = -1;
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    AskForNews();
  }
  void Axis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick, axis, value);
    AskForNews();
  }
  Words Keys() {
    AskForNews();
    Words words;
    while (PeekKey() != 0) words.push_back(ReadKey());
    return words;
  }

  SdlHost host;
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(SdlPadTest, ButtonsAndTheStickGiveKeyWords) {
  Plug();
  for (auto b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
                 SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
                 SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                 SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                 SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}) {
    Button(b, true);
    Button(b, false);
  }
  EXPECT_EQ(Keys(), (Words{0x1C0D, 0x0231, 0x0332, 0x0433, 0x1970, 0x011B, 0x4800, 0x5000,
                           0x4B00, 0x4D00}));
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000);  // the right stick gives nothing
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
  EXPECT_EQ(Keys(), (Words{0x4B00, 0x5000}));
}

TEST_F(SdlPadTest, AHeldDirectionRepeatsWithTheKeyboardsTypematic) {
  Plug();
  // The host sees the stick pushed within the first Axis() and let go
  // within the second: it was held at least from the end of the first to
  // the start of the second, and at most from the start of the first to the
  // end of the second (far apart only when the machine is busy).
  const uint32_t pushing = host.TicksMs();
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  const uint32_t pushed = host.TicksMs();
  DelayMs(800);
  const uint32_t letting_go = host.TicksMs();
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  const uint32_t let_go = host.TicksMs();
  // The BIOS's own repeat: the word, then one after 500 ms and 10.9 a
  // second; a word either way for where the repeats fall on the clock.
  const auto words_for = [](uint32_t held) {
    return held < 500 ? 1 : 2 + static_cast<int>((held - 500) * 10.9 / 1000);
  };
  const Words words = Keys();
  const int count = static_cast<int>(words.size());
  const uint32_t least = letting_go - pushed, most = let_go - pushing;
  EXPECT_GE(count, words_for(least) - 1) << "held at least " << least << " ms";
  EXPECT_LE(count, words_for(most) + 1) << "held at most " << most << " ms";
  for (uint16_t w : words) EXPECT_EQ(w, 0x4D00);
  DelayMs(300);
  EXPECT_EQ(Keys(), Words{});  // let go: no more
}

TEST_F(SdlPadTest, PullingThePadOutLetsGoOfEverythingAndAPadCanComeBack) {
  Plug();
  Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(Keys(), Words{0x5000});
  Unplug();
  DelayMs(700);  // past the typematic delay: a held key would have repeated
  EXPECT_EQ(Keys(), Words{});
  EXPECT_EQ(host.pads().Count(), 0);

  Plug();
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(Keys(), Words{0x1C0D});
}

}  // namespace
}  // namespace bz
