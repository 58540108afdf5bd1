/*
 * Settles what the command line asks for before any window exists: it either prints an answer and
 * gives an exit code, or fixes the file paths and the working folder and gives nothing, so that
 * the caller goes on.
 */
#include "desktop/program_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace bz {

std::optional<int> StartFromCommandLine(CommandLine& line, const std::string& program) {
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(UsageText(program).c_str(), stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return 0;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "%s: %s\n%s", program.c_str(), line.error.c_str(),
                   UsageText(program).c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  // Goes before the chdir below, because a relative path is resolved against the current folder. A
  // path that cannot be resolved stays as given.
  for (std::optional<std::string>* file : {&line.record, &line.replay, &line.verify}) {
    std::error_code error;
    if (!*file) continue;
    const std::filesystem::path absolute = std::filesystem::absolute(**file, error);
    if (!error) **file = absolute.string();
  }
  if (line.data && chdir(line.data->c_str()) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), line.data->c_str(),
                 std::strerror(errno));
    return 1;
  }
  return std::nullopt;
}

}  // namespace bz
