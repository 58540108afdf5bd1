// A test build's player: the keys and clicks of BLOKZAP_TEST_KEYS, given to
// the program one at a time as it asks for them, so that a test can lead
// the real program to a save. Only a build made with BLOKZAP_TEST_HOOKS has
// it; any other never reads the variable.
//
// BLOKZAP_TEST_KEYS="Space 1 Return Down*30 Escape*"
//   a key by its SDL name ("Space", "Return", "F12", "Y", "1"), given as a
//   press and a release; "click:X,Y" a left click at the pixel X,Y of the
//   320 x 200 picture; "*N" after either gives it N times, "*" alone for
//   ever (the last of the script).
//
// A step is given when the program asks for a key and none waits: at once
// when it waits for one (ReadKey), and no sooner than kGapMs after the last
// step when it only looks (PeekKey), so that a loop that empties the key
// buffer takes one step at most, and a screen that polls has time to act.
#pragma once

#ifdef BLOKZAP_TEST_HOOKS

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bz {

struct ScriptedStep {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;  // unknown for a click
  int x = 0, y = 0;                         // of a click
};

class ScriptedInput {
 public:
  static constexpr uint32_t kGapMs = 30;

  // nullopt, with the reason in *error, for a script that cannot be read.
  static std::optional<ScriptedInput> Parse(const std::string& text, std::string* error);

  // The step to give now, if any: the program asks at the time now_ms,
  // waiting for a key (ReadKey) or not.
  std::optional<ScriptedStep> Next(uint32_t now_ms, bool waiting);

 private:
  struct Entry {
    ScriptedStep step;
    int times;  // -1: for ever
  };
  std::vector<Entry> entries_;
  size_t at_ = 0;  // the entry now given
  int given_ = 0;  // times it was given
  std::optional<uint32_t> last_ms_;
};

}  // namespace bz

#endif  // BLOKZAP_TEST_HOOKS
