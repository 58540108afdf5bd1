// What the game and the editor do with their command line before the window
// opens.
#pragma once

#include <optional>
#include <string>

#include "desktop/command_line.h"

namespace bz {

// Answers --help and --version on the standard output, a usage error (with
// the usage) on the standard error, and goes into the folder of --data; the
// files of --record, --replay and --verify are made absolute first, so they
// are where they were named. The exit code when the program is to end now
// (0, 2, or 1 when the folder cannot be used), nothing when it is to start.
std::optional<int> StartFromCommandLine(CommandLine& line, const std::string& program);

}  // namespace bz
