// The command line of the game and of the zone editor. With no arguments a
// program does what it always did; the options only change how the window
// opens, whether the speaker sounds, which folder it starts in, and whether
// the run is recorded, or a recorded run shown or verified instead.
#pragma once

#include <optional>
#include <string>

namespace bz {

struct CommandLine {
  enum class Action {
    kRun,         // start the program
    kHelp,        // print the usage on the standard output, exit 0
    kVersion,     // print the version on the standard output, exit 0
    kUsageError,  // print error and the usage on the standard error, exit 2
  };
  static constexpr int kMaxScale = 16;

  Action action = Action::kRun;
  std::optional<bool> fullscreen;  // --fullscreen (true) or --window (false), the last wins
  std::optional<int> scale;        // --scale N: a window of N x 320 by N x 240
  bool mute = false;               // --mute: the speaker stays silent
  std::optional<std::string> data; // --data DIR: start in that folder
  std::optional<std::string> record;  // --record FILE: record this run into FILE
  std::optional<std::string> replay;  // --replay FILE: show the run recorded in FILE
  std::optional<std::string> verify;  // --verify FILE: play it without a window, check it
  bool json = false;               // --json: --verify says it all as one JSON object
  std::optional<std::string> submit;  // --submit FILE: send it to a world table (the launcher's)
  std::optional<std::string> server;  // --server URL: the world table --submit sends to
  std::string error;               // what was wrong, for kUsageError
};

// Options are "--name", "--name VALUE" or "--name=VALUE"; "-h" is --help.
// Anything else (an unknown option, a missing or bad value, a plain
// argument, two of --record, --replay, --verify and --submit, --json without
// --verify, --server without --submit) is a usage error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help prints, and the first line of the usage error, for a program
// called program ("blokzap" or "blokzap-editor").
std::string UsageText(const std::string& program);
std::string VersionText(const std::string& program);

}  // namespace bz
