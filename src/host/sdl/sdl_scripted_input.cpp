/*
 * Reads a test script into a list of entries and hands its steps out one at a time. Parse goes
 * through the whole text first, so one bad word means no script at all; Next then walks the list
 * with at_ and given_, and last_ms_ spaces out the steps.
 */
#include "host/sdl/sdl_scripted_input.h"

#ifdef BLOKZAP_TEST_HOOKS

#include <cstdio>
#include <cstdlib>

namespace bz {

namespace {

// Takes the text only if strtol reads it to its end and the number lies in low..high; otherwise
// *value is left alone. A number too big for a long comes back as LONG_MAX or LONG_MIN and fails
// the range.
bool WholeNumber(const std::string& text, int low, int high, int* value) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

}  // namespace

std::optional<ScriptedInput> ScriptedInput::Parse(const std::string& text, std::string* error) {
  ScriptedInput script;
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    start = end;
    // Checked only when a further word turns up, so a bare '*' is accepted on the last one.
    if (!script.entries_.empty() && script.entries_.back().times < 0) {
      *error = "nothing can follow a step given for ever";
      return std::nullopt;
    }
    Entry entry{{}, 1};
    if (size_t star = word.find('*'); star != std::string::npos) {
      const std::string times = word.substr(star + 1);
      word.resize(star);
      if (times.empty()) {
        entry.times = -1;
      } else if (!WholeNumber(times, 1, 100000, &entry.times)) {
        *error = "'*" + times + "' is no count";
        return std::nullopt;
      }
    }
    if (word.rfind("click:", 0) == 0) {
      const std::string at = word.substr(6);
      const size_t comma = at.find(',');
      if (comma == std::string::npos || !WholeNumber(at.substr(0, comma), 0, 319, &entry.step.x) ||
          !WholeNumber(at.substr(comma + 1), 0, 199, &entry.step.y)) {
        *error = "'" + word + "' is no click:X,Y in the 320 x 200 picture";
        return std::nullopt;
      }
    } else {
      entry.step.key = SDL_GetScancodeFromName(word.c_str());
      if (entry.step.key == SDL_SCANCODE_UNKNOWN) {
        *error = "SDL knows no key '" + word + "'";
        return std::nullopt;
      }
    }
    script.entries_.push_back(entry);
  }
  return script;
}

std::optional<ScriptedStep> ScriptedInput::Next(uint32_t now_ms, bool waiting) {
  if (at_ >= entries_.size()) return std::nullopt;
  if (!waiting && last_ms_ && now_ms - *last_ms_ < kGapMs) return std::nullopt;
  last_ms_ = now_ms;
  const Entry& entry = entries_[at_];
  // With times 2 the first call leaves given_ at 1, the second reaches 2 and moves on to the next
  // entry; times -1 stays on its entry for good.
  if (entry.times >= 0 && ++given_ >= entry.times) {
    ++at_;
    given_ = 0;
  }
  return entry.step;
}

}  // namespace bz

#endif  // BLOKZAP_TEST_HOOKS
