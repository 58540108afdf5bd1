/*
 * Reads one environment variable while static objects are set up, before main, and turns it into a
 * file pattern, a save step and a count. ParseFaultPoint reports a bad text through its error
 * string, which the start-up code prints before it ends the process. Later each AfterSaveStep call
 * is compared with the shared armed state, and the call that brings the matches to the count kills
 * the process.
 */
#include "host/disk/fault_point.h"

#ifdef BLOKZAP_TEST_HOOKS

#include <fnmatch.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace bz {

namespace {

constexpr struct {
  const char* name;
  SaveStep step;
} kSteps[] = {{"temp-created", SaveStep::kTempCreated},
              {"write", SaveStep::kWrite},
              {"file-fsync", SaveStep::kFileSynced},
              {"rename", SaveStep::kRenamed},
              {"folder-fsync", SaveStep::kFolderSynced}};

struct Armed {
  std::optional<FaultPoint> point;
  int seen = 0;  // matching steps so far
};

Armed FromEnvironment() {
  Armed a;
  const char* text = std::getenv("BLOKZAP_FAULT_AFTER");
  if (!text || !*text) return a;
  std::string error;
  a.point = ParseFaultPoint(text, &error);
  if (!a.point) {
    std::fprintf(stderr, "BLOKZAP_FAULT_AFTER=%s: %s\n", text, error.c_str());
    std::fflush(stderr);
    // _exit runs no static destructors or exit handlers, as other globals may not be built yet.
    _exit(2);
  }
  return a;
}

// Read as the program is loaded, so that a mistake shows at once.
Armed armed = FromEnvironment();

}  // namespace

std::optional<FaultPoint> ParseFaultPoint(const std::string& text, std::string* error) {
  // The file pattern may hold no colon; the step and the count follow it.
  const size_t first = text.find(':');
  if (first == std::string::npos || first == 0) {
    *error = "not <file>:<step>[:<n>]";
    return std::nullopt;
  }
  // "BLOKZAP.SCO:write:3" has its colons at 11 and 17, so the step is the 5 characters from 12 and
  // the count is "3".
  const size_t second = text.find(':', first + 1);
  const std::string step =
      text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  FaultPoint point{text.substr(0, first), SaveStep::kTempCreated, 1};
  bool known = false;
  for (const auto& s : kSteps) {
    if (step == s.name) {
      point.step = s.step;
      known = true;
    }
  }
  if (!known) {
    *error = "no step '" + step + "' (temp-created, write, file-fsync, rename, folder-fsync)";
    return std::nullopt;
  }
  if (second != std::string::npos) {
    const std::string count = text.substr(second + 1);
    char* end = nullptr;
    const long n = std::strtol(count.c_str(), &end, 10);
    // A third colon stays in count, stops strtol early and is refused here.
    if (count.empty() || *end != '\0' || n < 1 || n > 1'000'000) {
      *error = "the count '" + count + "' is no whole number from 1";
      return std::nullopt;
    }
    point.nth = static_cast<int>(n);
  }
  return point;
}

void AfterSaveStep(SaveStep step, const char* name) {
  if (!armed.point || armed.point->step != step) return;
  if (fnmatch(armed.point->file.c_str(), name, 0) != 0) return;
  // SIGKILL cannot be caught, so no destructor removes the temporary file.
  if (++armed.seen == armed.point->nth) raise(SIGKILL);
}

}  // namespace bz

#endif  // BLOKZAP_TEST_HOOKS
