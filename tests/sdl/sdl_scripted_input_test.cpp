// The test build's scripted player: keys and clicks one at a time, at once
// for a program that waits for a key, spaced for one that only looks.
#include <gtest/gtest.h>

#ifdef BLOKZAP_TEST_HOOKS

#include "host/sdl/sdl_scripted_input.h"

namespace bz {
namespace {

TEST(ScriptedInputTest, StepsComeOneAtATimeAsTheProgramAsks) {
  std::string error;
  auto script = ScriptedInput::Parse(" Space  Down*2 click:250,95 Escape*", &error);
  ASSERT_TRUE(script) << error;
  const uint32_t gap = ScriptedInput::kGapMs;
  auto key = [](std::optional<ScriptedStep> s) {
    return s ? SDL_GetScancodeName(s->key) : "<none>";
  };
  EXPECT_STREQ(key(script->Next(1000, false)), "Space");
  EXPECT_STREQ(key(script->Next(1000 + gap - 1, false)), "<none>");  // too soon for a look
  EXPECT_STREQ(key(script->Next(1000 + gap - 1, true)), "Down");     // a wait takes it at once
  EXPECT_STREQ(key(script->Next(1000 + 2 * gap, false)), "Down");
  const std::optional<ScriptedStep> click = script->Next(1000 + 3 * gap, false);
  ASSERT_TRUE(click);
  EXPECT_EQ(click->key, SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(click->x, 250);
  EXPECT_EQ(click->y, 95);
  for (int i = 4; i < 10; ++i) EXPECT_STREQ(key(script->Next(1000 + i * gap, false)), "Escape");

  for (const char* bad :
       {"Nokey", "Down*0", "Down*x", "Escape* Space", "click:320,0", "click:1", "click:1,200"}) {
    EXPECT_FALSE(ScriptedInput::Parse(bad, &error)) << bad;
  }
}

}  // namespace
}  // namespace bz

#endif  // BLOKZAP_TEST_HOOKS
