// Picture buttons and the Yes/No dialog, driven by scripted mouse events.
#include <cstring>
#include <string>
#include <vector>

#include "gfx/graphics.h"
#include "gfx/pictures.h"
#include "gfx/primitives.h"
#include "input/buttons.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "support/fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"
#include "text/print.h"

namespace bz {
namespace {

constexpr int kW = 23;
constexpr int kH = 15;
constexpr int kX = 100;
constexpr int kY = 60;
constexpr uint8_t kEdge = 23;

// A screen where every pixel tells where it is, so a copy that lands in the
// wrong place or a pixel that is not put back shows.
uint8_t Background(int x, int y) { return static_cast<uint8_t>(1 + (x * 7 + y * 13) % 200); }

class ButtonsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fixture::PutDataFolder(h);
    h.mouse_installed = true;
    h.idle_limit_ms = 500;
    InitGraphics();
    ASSERT_EQ(MouseStart(1), 1);
    LoadProgramFont();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) h.screen[y * 320 + x] = Background(x, y);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) pixels_[r * kW + c] = static_cast<uint8_t>(210 + (c + r) % 20);
    picture_ = Picture{pixels_, sizeof pixels_};
    InitButton(button_, &picture_, kW, kH, kEdge, kX, kY);
    DrawButton(button_);  // also shows the pointer
  }

  // The screen as it should look with the button drawn released.
  std::vector<uint8_t> Released() const {
    std::vector<uint8_t> s(h.screen, h.screen + Host::kScreenBytes);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) s[y * 320 + x] = Background(x, y);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) s[(kY + r) * 320 + kX + c] = pixels_[r * kW + c];
    return s;
  }
  std::vector<uint8_t> Screen() const { return {h.screen, h.screen + Host::kScreenBytes}; }
  int Hides() { return h.mouse_calls_by_function[2]; }

  // Takes the scripted left press out of the driver, as the editor's poll
  // does before it asks CheckButton.
  void TakePress() {
    KeyCode k = 0;
    for (int i = 0; i < 10 && k == 0; ++i) k = PollInput(1);
    ASSERT_EQ(k, MOUSE_LEFT_PRESS);
  }

  uint8_t pixels_[kW * kH] = {};
  Picture picture_;
  ScreenButton button_;
};

TEST_F(ButtonsTest, PressedLookSinksThePictureInByOnePixel) {
  std::vector<uint8_t> before = Screen();
  size_t live = h.live_allocations();
  DrawButtonPressed(button_);
  for (int c = 0; c < kW; ++c) EXPECT_EQ(h.Pixel(kX + c, kY), 0) << "top edge " << c;
  for (int r = 0; r < kH; ++r) EXPECT_EQ(h.Pixel(kX, kY + r), 0) << "left edge " << r;
  for (int c = 1; c < kW; ++c) EXPECT_EQ(h.Pixel(kX + c, kY + 1), kEdge) << "inner top " << c;
  for (int r = 1; r < kH; ++r) EXPECT_EQ(h.Pixel(kX + 1, kY + r), kEdge) << "inner left " << r;
  // The inside of the border, shifted one pixel right and down.
  for (int r = 0; r < kH - 2; ++r)
    for (int c = 0; c < kW - 2; ++c)
      ASSERT_EQ(h.Pixel(kX + 2 + c, kY + 2 + r), before[(kY + 1 + r) * 320 + kX + 1 + c]) << c << "," << r;
  // Nothing outside the picture's rectangle changes.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (x < kX || x >= kX + kW || y < kY || y >= kY + kH) {
        ASSERT_EQ(h.Pixel(x, y), before[y * 320 + x]);
      }
    }
  }
  EXPECT_EQ(CurrentViewport().colour, kEdge);
  EXPECT_EQ(h.live_allocations(), live);
  EXPECT_EQ(inp.pointer_shown, 1);
}

struct ButtonCase {
  const char* name;
  int press_x, press_y;
  std::vector<std::pair<int, int>> drag;  // pointer moves while the button is held
  int expected;
  int drawings;  // pressed and released drawings, each hiding the pointer once
};

TEST_F(ButtonsTest, ButtonFollowsThePointerWhileHeld) {
  const ButtonCase cases[] = {
      {"press outside", kX + kW + 1, kY, {}, 0, 0},
      {"press below", kX, kY + kH + 1, {}, 0, 0},
      {"quick click", kX + 5, kY + 5, {}, 1, 2},
      {"click one pixel past the picture", kX + kW, kY + kH, {}, 1, 2},
      {"drag off", kX + 5, kY + 5, {{kX + 40, kY + 5}}, 0, 3},
      {"drag off and back", kX + 5, kY + 5, {{kX + 40, kY + 5}, {kX + 3, kY + 3}}, 1, 4},
      {"drag within", kX + 5, kY + 5, {{kX + 10, kY + 10}}, 1, 2},
  };
  for (const ButtonCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The pointer moves on while CheckButton holds the button.
    h.MoveTo(tc.press_x, tc.press_y).Press(0);
    for (auto [x, y] : tc.drag) h.After(20).MoveTo(x, y);
    h.After(20).Release(0);
    TakePress();
    int hides = Hides();
    EXPECT_EQ(CheckButton(button_), tc.expected);
    EXPECT_EQ(Hides() - hides, tc.drawings);
    EXPECT_TRUE(Screen() == Released()) << "the button is left released";
    if (tc.drawings > 0) {
      EXPECT_TRUE(h.ScriptDone()) << "tracked until the button was let go";
      EXPECT_EQ(h.mouse.Buttons(), 0);
    }
    for (int i = 0; i < 100 && !h.ScriptDone(); ++i) {
      MouseButtons();
      DelayMs(5);
    }
  }
}

TEST_F(ButtonsTest, NoMemoryForThePressedLookIsFatal) {
  h.MoveTo(kX + 5, kY + 5).Press(0).Release(0);
  TakePress();
  h.FailAllocation(0);
  try {
    CheckButton(button_);
    FAIL() << "no exit";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(h.stdout_text.find("Variable imtmp in CheckButton requesting 345 bytes"), std::string::npos)
      << h.stdout_text;
}

// ---- The Yes/No dialog -------------------------------------------------------------

constexpr int kQx = 100;
constexpr int kQy = 80;
constexpr int kTw = 40;  // "SAVE" in 10-pixel cells

TEST_F(ButtonsTest, DialogAnswersToItsKeys) {
  struct Case {
    std::vector<uint16_t> keys;
    char expected;
  };
  const Case cases[] = {
      {{0x1579}, 'Y'},                        // y
      {{0x1559}, 'Y'},                        // Y
      {{0x316E}, 'N'},                        // n
      {{0x314E}, 'N'},                        // N
      {{KEY_ESC}, 'N'},
      {{KEY_ENTER, KEY_SPACE, 0x1F00, 0x1579}, 'Y'},  // the others change nothing
      {{KEY_ENTER, KEY_LEFT, 0x316E}, 'N'},
  };
  for (const Case& tc : cases) {
    for (uint16_t k : tc.keys) h.Key(k);
    EXPECT_EQ(GetYesNo("SAVE", kQx, kQy), tc.expected);
    EXPECT_TRUE(h.ScriptDone());
  }
}

TEST_F(ButtonsTest, DialogHitAreas) {
  struct Case {
    int dx, dy;        // from (x + tw, y)
    int button;
    uint16_t then_key;  // 0: the click alone must answer
    char expected;
  };
  const Case cases[] = {
      {26, 8, 0, 0, 'Y'},       {41, 16, 0, 0, 'Y'},     {33, 12, 0, 0, 'Y'},
      {46, 8, 0, 0, 'N'},       {60, 16, 0, 0, 'N'},
      // Ignored: between the areas, just outside them, and the right button.
      {42, 16, 0, 0x316E, 'N'}, {25, 12, 0, 0x316E, 'N'}, {30, 7, 0, 0x316E, 'N'},
      {30, 17, 0, 0x316E, 'N'}, {45, 12, 0, 0x1579, 'Y'}, {61, 12, 0, 0x1579, 'Y'},
      {50, 17, 0, 0x1579, 'Y'}, {30, 12, 1, 0x316E, 'N'}, {50, 12, 1, 0x1579, 'Y'},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "at x + tw + " << tc.dx << ", y + " << tc.dy);
    h.Click(kQx + kTw + tc.dx, kQy + tc.dy, tc.button);
    if (tc.then_key) h.After(20).Key(tc.then_key);
    EXPECT_EQ(GetYesNo("SAVE", kQx, kQy), tc.expected);
    EXPECT_TRUE(h.ScriptDone());
    EXPECT_EQ(MousePressed(tc.button), 0) << "the click reached the dialog";
  }
}

TEST_F(ButtonsTest, DialogShowsItsQuestionAndPutsTheScreenBack) {
  std::vector<uint8_t> before = Screen();
  size_t live = h.live_allocations();
  // With nothing to answer, the dialog stays up and can be looked at.
  try {
    GetYesNo("DELETE ZONE 3", 60, 76);
    FAIL() << "the dialog did not wait";
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(fixture::TextAt(h, 68, 83, 19), "DELETE ZONE 3 [Y/N]");
  EXPECT_EQ(fixture::PenAt(h, 68, 83), 238);
  const int tw = 130;
  // The box fills exactly the saved area: its outer ring is colour 238.
  EXPECT_EQ(h.Pixel(60, 76), 238);
  EXPECT_EQ(h.Pixel(60 + tw + 74, 76 + 24), 238);
  EXPECT_EQ(h.Pixel(60 + tw + 75, 76 + 24), Background(60 + tw + 75, 76 + 24));
  EXPECT_EQ(h.Pixel(60 + tw + 74, 76 + 25), Background(60 + tw + 74, 76 + 25));
  Dump("yes_no_dialog");

  // Answered, everything under it comes back.
  std::memcpy(h.screen, before.data(), before.size());
  h.Click(60 + tw + 30, 76 + 12);
  EXPECT_EQ(GetYesNo("DELETE ZONE 3", 60, 76), 'Y');
  EXPECT_TRUE(Screen() == before);
  EXPECT_EQ(h.live_allocations(), live + 1) << "only the buffer of the abandoned dialog is left";
  EXPECT_EQ(inp.pointer_shown, 1);
}

TEST_F(ButtonsTest, NoMemoryForTheDialogIsFatal) {
  h.FailAllocation(0);
  EXPECT_THROW(GetYesNo("SAVE", kQx, kQy), ExitCalled);
  EXPECT_NE(h.stdout_text.find("Variable bktmp int GetYesNo requesting 2875 bytes"), std::string::npos)
      << h.stdout_text;
}

// A font of 5 x 10 cells whose glyphs spell their code in rows 0..7 (a row in
// the pen colour for a set bit), so that a 39-character line fits the screen.
std::vector<uint8_t> NarrowFont() {
  std::vector<uint8_t> out;
  fixture::AppendWord(out, 5);
  fixture::AppendWord(out, 10);
  for (int code = 32; code < 256; ++code)
    for (int r = 0; r < 10; ++r)
      for (int k = 0; k < 5; ++k) out.push_back(r >= 8 || ((code >> r) & 1) ? 56 : 0);
  return out;
}

std::string NarrowTextAt(const HeadlessHost& h, int x, int y, int count, uint8_t pen) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    int code = 0;
    for (int r = 0; r < 8; ++r)
      if (h.Pixel(x + 5 * i + 2, y + r) == pen) code |= 1 << r;
    s += static_cast<char>(code);
  }
  return s;
}

TEST_F(ButtonsTest, LongQuestionIsCutToThirtyThreeCharacters) {
  h.PutFile("NARROW.FNT", NarrowFont());
  LoadFont("NARROW.FNT", txt.font);
  const std::string question = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmn";  // 50
  std::vector<uint8_t> before = Screen();
  try {
    GetYesNo(question.c_str(), 0, 100);
    FAIL() << "the dialog did not wait";
  } catch (const ScriptExhausted&) {
  }
  EXPECT_EQ(NarrowTextAt(h, 8, 107, 39, 238), question.substr(0, 33) + " [Y/N]");
  // The box ends right after the suffix: (39 + 1) * 5 + 4 pixels across.
  EXPECT_EQ(h.Pixel(204, 110), 238);
  EXPECT_EQ(h.Pixel(205, 110), Background(205, 110));

  // The hit areas and the saved area are measured on the 33 shown characters.
  const int tw = 33 * 5;
  std::memcpy(h.screen, before.data(), before.size());
  h.Click(tw + 41, 116);
  EXPECT_EQ(GetYesNo(question.c_str(), 0, 100), 'Y');
  EXPECT_TRUE(Screen() == before);
}

}  // namespace
}  // namespace bz
