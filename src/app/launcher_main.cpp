// What a player starts (the blokzap and blokzap-editor commands, the menu's
// entries): makes the player's data folder ready and starts the installed
// program in it. The program itself reads its files from the current folder.
//
// BLOKZAP_LAUNCH_PROGRAM names the program, and BLOKZAP_LAUNCH_PROGRAM_DIR
// and BLOKZAP_LAUNCH_DATA_DIR where it and the delivered data files lie,
// relative to the folder of this launcher.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/data_folder.h"

namespace {

// The folder this launcher lies in, its links followed.
std::string OwnFolder() {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return ".";
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = BLOKZAP_LAUNCH_PROGRAM;
  const std::string here = OwnFolder();
  const std::string program = here + "/" BLOKZAP_LAUNCH_PROGRAM_DIR "/" + name;

  // Help, version, a usage error and --data are the program's to answer:
  // the data folder is made only for a start in it.
  const bz::CommandLine line = bz::ParseCommandLine(argc, argv);
  if (line.action == bz::CommandLine::Action::kRun && !line.data) {
    const std::string folder = bz::UserDataFolder();
    if (folder.empty()) {
      std::fprintf(stderr, "%s: no data folder: set HOME or BLOKZAP_HOME\n", name);
      return 1;
    }
    std::vector<std::string> warnings;
    std::string error;
    if (!bz::PrepareDataFolder(here + "/" BLOKZAP_LAUNCH_DATA_DIR, folder, &warnings, &error)) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return 1;
    }
    for (const std::string& w : warnings) std::fprintf(stderr, "%s: %s\n", name, w.c_str());
    if (chdir(folder.c_str()) != 0) {
      std::fprintf(stderr, "%s: %s: %s\n", name, folder.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  args[0] = const_cast<char*>(name);
  execv(program.c_str(), args.data());
  std::fprintf(stderr, "%s: %s cannot be started: %s\n", name, program.c_str(),
               std::strerror(errno));
  return 1;
}
