// What a player starts (the blokzap and blokzap-editor commands, the menu's
// entries): makes the player's data folder ready and starts the installed
// program in it. The program itself reads its files from the current folder.
//
// Every run started so is recorded into replays/ in the data folder: the
// launcher waits for the program, then keeps the recording for good when the
// run put a new row into the high-score table, and removes the runs beyond
// the last 20. A recorded run is replayed or verified with the delivered data
// files, leaving the player's folder alone.
//
// --submit FILE [--server URL] is the launcher's own: it sends a recording
// to a world table and says what came of it; no program is started.
//
// BLOKZAP_LAUNCH_PROGRAM names the program, and BLOKZAP_LAUNCH_PROGRAM_DIR
// and BLOKZAP_LAUNCH_DATA_DIR where it and the delivered data files lie,
// relative to the folder of this launcher.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/data_folder.h"
#include "desktop/replay_files.h"
#include "desktop/world_submit.h"

namespace {

// The folder this launcher lies in, its links followed.
std::string OwnFolder() {
  std::string path(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return ".";
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

volatile sig_atomic_t program_pid = 0;

// A request to end sent to the launcher is the program's.
void PassOn(int signal_number) {
  if (program_pid > 0) kill(program_pid, signal_number);
}

// Runs the program, waits for it, then keeps its recording or not. Ends as
// the program ended.
int RunRecorded(const char* name, const std::string& program, std::vector<char*>& args,
                const std::string& replays, const std::string& recording) {
  const pid_t child = fork();
  if (child == 0) {
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "%s: %s cannot be started: %s\n", name, program.c_str(),
                 std::strerror(errno));
    _exit(1);
  }
  if (child < 0) {
    std::fprintf(stderr, "%s: %s cannot be started: %s\n", name, program.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // Ctrl-C at a terminal reaches the program too, which ends as it does.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  program_pid = child;
  struct sigaction pass{};
  pass.sa_handler = PassOn;
  sigaction(SIGTERM, &pass, nullptr);
  sigaction(SIGHUP, &pass, nullptr);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  bz::KeepRecordAndPrune(replays, recording);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = BLOKZAP_LAUNCH_PROGRAM;
  const std::string here = OwnFolder();
  const std::string program = here + "/" BLOKZAP_LAUNCH_PROGRAM_DIR "/" + name;

  // Help, version, a usage error and --data are the program's to answer:
  // the data folder is made only for a start in it.
  const bz::CommandLine line = bz::ParseCommandLine(argc, argv);
  if (line.action == bz::CommandLine::Action::kRun && line.submit) {
    return bz::SubmitRecording(*line.submit, line.server, name);
  }
  std::vector<std::string> extra;
  std::string replays, recording;
  if (line.action == bz::CommandLine::Action::kRun && !line.data) {
    if (line.replay || line.verify) {
      extra = {"--data", here + "/" BLOKZAP_LAUNCH_DATA_DIR};
    } else {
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
      extra = {"--data", folder};
      if (!line.record) {
        replays = folder + "/replays";
        if (bz::MakeFolders(replays, &error)) {
          recording = bz::NewRunPath(replays, name, std::time(nullptr));
          extra.insert(extra.end(), {"--record", recording});
        } else {
          std::fprintf(stderr, "%s: the run is not recorded: %s\n", name, error.c_str());
        }
      }
    }
  }
  std::vector<char*> args(argv, argv + argc);
  for (std::string& e : extra) args.push_back(e.data());
  args.push_back(nullptr);
  args[0] = const_cast<char*>(name);
  if (!recording.empty()) return RunRecorded(name, program, args, replays, recording);
  execv(program.c_str(), args.data());
  std::fprintf(stderr, "%s: %s cannot be started: %s\n", name, program.c_str(),
               std::strerror(errno));
  return 1;
}
