// src/desktop/ -- the desktop around the two programs, with no SDL in it: the
// command line (command_line.h), what the programs do with it before the
// window opens (program_start.h), the settings file, the data folder the
// launcher makes ready, and the screenshot writer. May use the hosts'
// files (host/disk/) and shared picture code (host/shared/), and the core.
//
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
