// The mouse driver interface: start-up, pointer visibility, positions and
// button counts, the hit test.
#include "input/mouse.h"
#include "support/fixture.h"

namespace bz {
namespace {

class MouseTest : public GameTest {
 protected:
  void InstallMouse() {
    h.mouse_installed = true;
    ASSERT_EQ(MouseStart(0), 1);
  }
};

TEST_F(MouseTest, WithoutDriverOptionalStartReportsNoMouseAndAsksNothing) {
  EXPECT_EQ(MouseStart(0), 0);
  EXPECT_EQ(inp.mouse_active, 0);
  EXPECT_EQ(h.mouse_calls, 0);
  EXPECT_EQ(h.stdout_text, "");
  EXPECT_FALSE(h.text_mode);
}

TEST_F(MouseTest, WithoutDriverRequiredStartEndsTheProgram) {
  // Starting from graphics mode makes the text_mode check below show that the fatal end switches
  // back to text.
  h.SetGraphicsMode();
  try {
    MouseStart(1);
    FAIL() << "MouseStart(1) returned without a driver";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text,
            "Mouse driver NOT installed\n"
            "Some options of BLOKZAP cannot work without a mouse.\n"
            "Program aborted\n");
  EXPECT_EQ(h.mouse_calls, 0);
}

TEST_F(MouseTest, SilentDriverMeansNoMouseOrAFatalEnd) {
  // The driver is there but does not answer its reset. Unlike the case with no driver, one call of
  // function 0 is made before the start gives up.
  h.mouse_installed = true;
  h.mouse_answers_reset = false;
  EXPECT_EQ(MouseStart(0), 0);
  EXPECT_EQ(inp.mouse_active, 0);
  EXPECT_EQ(h.mouse_calls_by_function[0], 1);
  EXPECT_EQ(h.stdout_text, "");

  h.SetGraphicsMode();
  try {
    MouseStart(1);
    FAIL() << "MouseStart(1) returned after a failed reset";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(h.text_mode);
  // The exact match also shows that the optional start above printed nothing.
  EXPECT_EQ(h.stdout_text, "ERROR activating mouse ...\n");
}

TEST_F(MouseTest, WorkingDriverIsResetOnceAndLeavesThePointerHidden) {
  h.mouse_installed = true;
  EXPECT_EQ(MouseStart(1), 1);
  EXPECT_EQ(inp.mouse_active, 1);
  // The total equals the count of function 0, so the reset is the only call: the start does not
  // show or hide the pointer itself.
  EXPECT_EQ(h.mouse_calls, 1);
  EXPECT_EQ(h.mouse_calls_by_function[0], 1);
  EXPECT_FALSE(h.mouse.PointerVisible());
  EXPECT_EQ(inp.pointer_shown, 0);
}

TEST_F(MouseTest, DriverXIsHalved) {
  InstallMouse();
  struct Case {
    int driver_x, driver_y;
    int16_t x, y;
  };
  // The driver counts x from 0 to 639 and the game from 0 to 319, while y is passed on as it is.
  // Odd values round down: 301 gives 150 and 1 gives 0.
  for (Case c : {Case{639, 199, 319, 199}, Case{1, 0, 0, 0}, Case{0, 5, 0, 5}, Case{301, 77, 150, 77}}) {
    h.mouse.Move(c.driver_x, c.driver_y);
    MouseButtons();
    EXPECT_EQ(inp.mouse_x, c.x) << "driver x " << c.driver_x;
    EXPECT_EQ(inp.mouse_y, c.y) << "driver x " << c.driver_x;
    int16_t x = -1, y = -1;
    h.mouse.Move(c.driver_x, c.driver_y);
    MousePosition(x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(MouseTest, ButtonsReportTheHeldBits) {
  InstallMouse();
  EXPECT_EQ(MouseButtons(), 0);
  h.mouse.Press(1);
  // Button n is bit n: the right button alone gives 2, and both together 1 + 2 = 3.
  EXPECT_EQ(MouseButtons(), 2);
  h.mouse.Press(0);
  EXPECT_EQ(MouseButtons(), 3);
  h.mouse.Release(1);
  EXPECT_EQ(MouseButtons(), 1);
}

TEST_F(MouseTest, PressKeepsThePlaceWhereTheButtonWentDown) {
  InstallMouse();
  h.mouse.Move(200, 50);
  h.mouse.Press(0);
  // Moving on before the release gives the two events different places: driver x 200 becomes 100
  // for the press, and 400 becomes 200 for the release.
  h.mouse.Move(400, 150);
  h.mouse.Release(0);
  EXPECT_EQ(MousePressed(0), 1);
  EXPECT_EQ(inp.mouse_x, 100);
  EXPECT_EQ(inp.mouse_y, 50);
  EXPECT_EQ(MousePressed(0), 0);  // the count was consumed
  EXPECT_EQ(MousePressed(1), 0);
  // Releases have a count of their own, which the press queries above did not use up.
  EXPECT_EQ(MouseReleased(0), 1);
  EXPECT_EQ(inp.mouse_x, 200);
  EXPECT_EQ(inp.mouse_y, 150);
  EXPECT_EQ(MouseReleased(0), 0);
}

TEST_F(MouseTest, PointerIsHiddenOnlyOnceAndRestoredOnlyIfItWasShown) {
  InstallMouse();
  ShowPointer(0);
  EXPECT_TRUE(h.mouse.PointerVisible());
  EXPECT_EQ(inp.pointer_shown, 1);

  HidePointer(0);
  // The DOS driver counts hides, so a second one would need a second show to undo it. The cleared
  // pointer_shown keeps this call from reaching the driver.
  HidePointer(0);
  EXPECT_EQ(h.mouse_calls_by_function[2], 1);
  EXPECT_FALSE(h.mouse.PointerVisible());
  EXPECT_EQ(inp.pointer_shown, 0);

  ShowPointer(1);  // it was not shown: stays hidden
  EXPECT_EQ(h.mouse_calls_by_function[1], 1);
  EXPECT_FALSE(h.mouse.PointerVisible());

  ShowPointer(0);
  HidePointer(1);  // hidden for a moment, the flag remembers it was shown
  EXPECT_FALSE(h.mouse.PointerVisible());
  EXPECT_EQ(inp.pointer_shown, 1);
  ShowPointer(1);
  EXPECT_TRUE(h.mouse.PointerVisible());
  // The three shows are the two ShowPointer(0) calls and the last ShowPointer(1); the two hides
  // are the first HidePointer(0) and HidePointer(1).
  EXPECT_EQ(h.mouse_calls_by_function[1], 3);
  EXPECT_EQ(h.mouse_calls_by_function[2], 2);
}

TEST_F(MouseTest, WithoutMouseQueriesAskNoDriverAndReportNothing) {
  h.mouse_installed = true;
  h.mouse_answers_reset = false;
  ASSERT_EQ(MouseStart(0), 0);
  // Taken after the start, because the unanswered reset already counted as a call.
  int calls = h.mouse_calls;
  h.mouse.Press(0);
  inp.mouse_x = 12;
  inp.mouse_y = 34;
  ShowPointer(0);
  HidePointer(0);
  EXPECT_EQ(MouseButtons(), 0);
  EXPECT_EQ(MousePressed(0), 0);
  EXPECT_EQ(MouseReleased(0), 0);
  int16_t x = 0, y = 0;
  // Without a mouse this copies the stored 12 and 34 instead of asking the driver or giving zeros.
  MousePosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(inp.pointer_shown, 0);
  EXPECT_EQ(h.mouse_calls, calls);
}

TEST_F(MouseTest, InsideIsInclusiveOnAllSides) {
  struct Case {
    int16_t x, y;
    int16_t inside;
  };
  // Both corners, (10,20) and (30,40), count as inside; one step past a side, such as x 31 or y
  // 19, is outside.
  for (Case c : {Case{10, 20, 1}, Case{30, 40, 1}, Case{20, 30, 1}, Case{31, 40, 0}, Case{10, 19, 0},
                 Case{9, 20, 0}, Case{30, 41, 0}, Case{-5, 30, 0}}) {
    inp.mouse_x = c.x;
    inp.mouse_y = c.y;
    EXPECT_EQ(MouseInside(10, 20, 30, 40), c.inside) << c.x << "," << c.y;
  }
  inp.mouse_x = -3;
  inp.mouse_y = -3;
  // Taken as unsigned 16-bit values, -3 would be 65533, above the right edge 0, and the point
  // would fall outside.
  EXPECT_EQ(MouseInside(-5, -5, 0, 0), 1);  // signed comparison
}

}  // namespace
}  // namespace bz
