// The combined key-or-click poll, the key flush and the wait for a key or
// click, with and without a mouse.
#include "input/keys.h"
#include "input/mouse.h"
#include "platform/dos.h"
#include "support/fixture.h"

namespace bz {
namespace {

class KeysTest : public GameTest {
 protected:
  // Starts the scripted driver, then sets mouse_present by hand. ASSERT_EQ leaves only this
  // helper, so after a failed start the test body runs on with mouse_present untouched.
  void InstallMouse() {
    h.mouse_installed = true;
    ASSERT_EQ(MouseStart(0), 1);
    inp.mouse_present = 1;
  }
};

TEST_F(KeysTest, KeyComesBeforeTheMouseAndLeftBeforeRight) {
  InstallMouse();
  h.mouse.Press(1);
  h.mouse.Press(0);
  // Queued last yet expected first, and the right button went down before the left: the poll has a
  // fixed order, not the order of arrival.
  h.TypeAhead({KEY_LEFT});
  EXPECT_EQ(PollInput(1), KEY_LEFT);
  EXPECT_EQ(PollInput(1), MOUSE_LEFT_PRESS);
  EXPECT_EQ(PollInput(1), MOUSE_RIGHT_PRESS);
  EXPECT_EQ(PollInput(1), 0);
}

TEST_F(KeysTest, HeldButtonGivesOnePress) {
  InstallMouse();
  h.mouse.Press(0);
  EXPECT_EQ(PollInput(1), MOUSE_LEFT_PRESS);
  EXPECT_EQ(PollInput(1), 0);
  EXPECT_EQ(PollInput(1), 0);
  // A held button does not repeat; only letting go and pressing again gives a second press.
  h.mouse.Release(0);
  h.mouse.Press(0);
  EXPECT_EQ(PollInput(1), MOUSE_LEFT_PRESS);
}

TEST_F(KeysTest, ReleasesAreReportedOnlyWhenAskedFor) {
  InstallMouse();
  h.mouse.Press(0);
  h.mouse.Press(1);
  h.mouse.Release(1);
  h.mouse.Release(0);
  EXPECT_EQ(PollInput(0), MOUSE_LEFT_RELEASE);
  EXPECT_EQ(PollInput(0), MOUSE_RIGHT_RELEASE);
  EXPECT_EQ(PollInput(0), 0);
  // The presses were not consumed by the release queries.
  EXPECT_EQ(PollInput(1), MOUSE_LEFT_PRESS);
  EXPECT_EQ(PollInput(1), MOUSE_RIGHT_PRESS);
}

TEST_F(KeysTest, WithoutMouseOnlyKeysComeThrough) {
  h.mouse.Press(0);  // a driver nobody started
  EXPECT_EQ(PollInput(1), 0);
  h.TypeAhead({KEY_P});
  EXPECT_EQ(PollInput(1), KEY_P);
  EXPECT_EQ(PollInput(1), 0);
  EXPECT_EQ(h.mouse_calls, 0);
}

TEST_F(KeysTest, CtrlBreakWordIsTakenOutAsNoInput) {
  // The zero word is consumed but comes back as 0, just like an empty queue, so the key behind it
  // needs a second poll.
  h.TypeAhead({0x0000, KEY_ESC});
  EXPECT_EQ(PollInput(1), 0);
  EXPECT_EQ(PollInput(1), KEY_ESC);
  EXPECT_EQ(PeekKey(), 0);
}

TEST_F(KeysTest, FlushDropsEveryWaitingKey) {
  // The zero word sits in the middle: a flush that stopped at the first 0 would leave KEY_RIGHT
  // and KEY_DOWN behind.
  h.TypeAhead({KEY_LEFT, 0x0000, KEY_RIGHT, KEY_DOWN});
  FlushKeys();
  EXPECT_EQ(PeekKey(), 0);
  EXPECT_EQ(PollInput(1), 0);
}

TEST_F(KeysTest, WithoutMouseTheWaitNeedsAFreshKey) {
  // Both keys wait before the call. Were either accepted, the wait would end before 300 ms with
  // KEY_ESC still in the script.
  h.TypeAhead({KEY_SPACE, KEY_ENTER});
  h.After(300).Key(KEY_ESC);
  uint32_t start = h.Ms();
  WaitKeyOrClick();
  EXPECT_GE(h.Ms() - start, 300u);
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_EQ(PeekKey(), 0);  // the fresh key was the one consumed
}

TEST_F(KeysTest, WithoutMouseAClickDoesNotEndTheWait) {
  h.Click(100, 100).After(50).Key(KEY_ENTER);
  WaitKeyOrClick();
  EXPECT_TRUE(h.ScriptDone());
  EXPECT_EQ(PeekKey(), 0);
}

TEST_F(KeysTest, WithMouseAWaitingKeyEndsTheWaitAtOnce) {
  InstallMouse();
  // With a mouse nothing is flushed first: KEY_ENTER ends the wait before the clock moves.
  h.TypeAhead({KEY_ENTER, KEY_SPACE});
  uint32_t start = h.Ms();
  WaitKeyOrClick();
  EXPECT_EQ(h.Ms(), start);
  EXPECT_EQ(PollInput(1), KEY_SPACE);  // only one key was consumed
}

TEST_F(KeysTest, WithMouseEitherButtonEndsTheWait) {
  InstallMouse();
  for (int button : {0, 1}) {
    int calls = h.mouse_calls;
    h.After(400).Click(50, 60, button);
    uint32_t start = h.Ms();
    WaitKeyOrClick();
    EXPECT_GE(h.Ms() - start, 400u) << "button " << button;
    // The click comes at 400 ms, so the wait has to notice it within 20 ms.
    EXPECT_LT(h.Ms() - start, 420u) << "button " << button;
    EXPECT_GT(h.mouse_calls, calls) << "button " << button;
    EXPECT_EQ(PollInput(1), 0);  // the press was consumed
  }
}

}  // namespace
}  // namespace bz
