/*
 * Runs the verifier program on a recording in a child process under limits, and turns the way it
 * ended and what it printed into a Verdict. VerifyRecording writes the bytes to a temporary file,
 * RunChild forks, reads the pipe and reaps the child, and the output is parsed by
 * ReadVerifierAnswer only after a normal exit. Trouble on the way comes back as a kFailed verdict,
 * told apart by its error_kind. Calls share nothing but the temporary folder, where the process id
 * in a file name marks its owner.
 */
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace bz::server {
namespace {

using nlohmann::json;

Verdict Failed(const std::string& kind, const std::string& message) {
  Verdict v;
  v.kind = Verdict::Kind::kFailed;
  v.error_kind = kind;
  v.message = message;
  return v;
}

// The verifier's answer, read strictly: a field of the wrong type is an
// answer that cannot be trusted.
Verdict ReadAnswer(const json& answer, int exit_code) {
  // A missing field or a wrong type throws in at or get; ReadVerifierAnswer catches it and makes
  // it a verifier_output failure.
  const std::string result = answer.at("result").get<std::string>();
  if (answer.at("exit_code").get<int>() != exit_code)
    return Failed("verifier_output", "the verifier's answer disagrees with its exit code");
  // The word and the exit code must agree: verified goes with 0, desync with 1 and unplayable with
  // 2. A desync with exit code 2 matches no branch and ends as verifier_output.
  if (result != "verified") {
    Verdict v;
    const json& error = answer.at("error");
    v.error_kind = error.at("kind").get<std::string>();
    v.message = error.at("message").get<std::string>();
    if (error.contains("at_ms") && !error.at("at_ms").is_null()) v.at_ms = error.at("at_ms").get<int64_t>();
    if (result == "desync" && exit_code == 1) {
      v.kind = Verdict::Kind::kDesync;
    } else if (result == "unplayable" && exit_code == 2) {
      if (v.error_kind == "other_data") {
        v.kind = Verdict::Kind::kOtherData;
      } else if (v.error_kind == "missing") {
        // The file the server wrote is gone: the server's fault, not the run's.
        return Failed("verifier_missing", "the verifier did not find the recording: " + v.message);
      } else {
        v.kind = Verdict::Kind::kRefused;
      }
    } else {
      return Failed("verifier_output", "the verifier's answer could not be read");
    }
    return v;
  }
  if (exit_code != 0) return Failed("verifier_output", "the verifier's answer could not be read");

  Verdict v;
  RunFacts& facts = v.facts;
  facts.program = answer.at("program").get<std::string>();
  facts.program_version = answer.at("program_version").get<std::string>();
  facts.data_files_json = answer.at("data_files").dump();
  facts.length_ms = answer.at("length_ms").get<int64_t>();
  if (!answer.at("started_at").is_null()) facts.started_at = answer.at("started_at").get<std::string>();
  const json& games = answer.at("games");
  for (const json& record : answer.at("records")) {
    Row row;
    row.game = record.at("game").get<int>();
    row.name = record.at("name").get<std::string>();
    row.points = record.at("points").get<int64_t>();
    // A record is matched by number to a game in the list, which supplies its set, zone, lines and
    // blocks. No match, or a set outside 1 to 3, spoils the whole answer and not just this row.
    bool found = false;
    for (const json& game : games) {
      if (game.at("game").get<int>() != row.game) continue;
      row.set = game.at("set").get<int>();
      row.zone = game.at("zone").get<int>();
      row.lines = game.at("lines").get<int>();
      row.blocks = game.at("blocks").get<int>();
      found = true;
    }
    if (!found || row.set < 1 || row.set > 3)
      return Failed("verifier_output", "the verifier named a record of no game it played");
    row.length_ms = facts.length_ms;
    facts.rows.push_back(std::move(row));
  }
  if (facts.rows.empty()) {
    v.kind = Verdict::Kind::kNoRow;
    v.error_kind = "no_record";
    v.message = "no game of this run put a new row into its high-score table";
    return v;
  }
  v.kind = Verdict::Kind::kProved;
  return v;
}

struct ChildEnd {
  std::string output;
  int status = 0;
  bool killed_for_time = false;
  bool killed_for_output = false;
};

// Runs program FILE --verify --json in data_dir under the limits; never
// returns before the child is gone.
ChildEnd RunChild(const VerifierConfig& config, const std::string& file) {
  ChildEnd end;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  // Everything the child needs is made before the fork: a threaded parent's
  // child may only make system calls until it execs.
  std::vector<std::string> args = {config.program, "--verify", file, "--json"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char path_var[] = "PATH=/usr/bin:/bin";
  char* envp[] = {path_var, nullptr};
  const VerifierLimits& limits = config.limits;
  const rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
  const rlimit cpu_limit = {cpu, cpu + 1};  // SIGXCPU at the soft limit, SIGKILL a second later
  const rlimit memory_limit = {static_cast<rlim_t>(limits.memory_bytes),
                               static_cast<rlim_t>(limits.memory_bytes)};
  // A file size limit of zero turns a write to a regular file into SIGXFSZ, which VerifyRecording
  // reports as verifier_wrote; the pipe is not bound by it.
  const rlimit none = {0, 0};
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);

  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    if (devnull >= 0) close(devnull);
    throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  }
  if (pid == 0) {
    setpgid(0, 0);
    // dup2 makes copies without close-on-exec, so these three descriptors live through execve:
    // null input, the pipe as output, errors dropped. A step that fails here ends in 127 with no
    // output, which VerifyRecording looks for.
    if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out[1], 1) < 0 || dup2(devnull, 2) < 0) _exit(127);
    close_range(3, ~0U, 0);
    // From here on a relative path is looked up in data_dir, and that goes for the program and the
    // recording's name as well.
    if (chdir(config.data_dir.c_str()) != 0) _exit(127);
    if (setrlimit(RLIMIT_CPU, &cpu_limit) != 0 || setrlimit(RLIMIT_FSIZE, &none) != 0 ||
        setrlimit(RLIMIT_CORE, &none) != 0)
      _exit(127);
    if (limits.memory_bytes > 0 && setrlimit(RLIMIT_AS, &memory_limit) != 0) _exit(127);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  close(out[1]);
  if (devnull >= 0) close(devnull);
  // (glibc 2.36's sys/pidfd.h declares pidfd_open without C linkage.)
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Nonblocking, so that read_output can drain the pipe and stop at EAGAIN instead of hanging
  // while the child is still working.
  fcntl(out[0], F_SETFL, O_NONBLOCK);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wall_ms);
  bool output_open = true;
  auto kill_child = [&] {
    // Both kills are needed: until the child has run setpgid there is no group of its own to hit,
    // and afterwards the group takes in what the child started.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  };
  // Takes what is in the pipe now; false once it is closed or too much came.
  auto read_output = [&] {
    char buffer[16384];
    for (;;) {
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got > 0) {
        // Checked before the append, so output stays within output_bytes: with 1,040,000 bytes
        // held and a limit of 1,048,576, a read of 16,384 is dropped and the child killed.
        if (end.output.size() + static_cast<size_t>(got) > limits.output_bytes) {
          end.killed_for_output = true;
          kill_child();
          return false;
        }
        end.output.append(buffer, static_cast<size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        return got < 0 && errno == EAGAIN;
      }
    }
  };
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // The kill does not leave the loop, because the child must still be reaped: later rounds poll
    // for up to 100 ms each until it is gone. The flag keeps the kill from being repeated.
    if (left <= 0 && !end.killed_for_time) {
      end.killed_for_time = true;
      kill_child();
    }
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {out[0], POLLIN, 0}};
    const int wait_ms = end.killed_for_time ? 100 : static_cast<int>(std::max<int64_t>(left, 1));
    if (poll(fds, output_open ? 2 : 1, pidfd >= 0 ? wait_ms : 10) < 0 && errno != EINTR) break;
    if (output_open && fds[1].revents) output_open = read_output();
    // Without a pidfd, which is then -1 and skipped by poll, the loop wakes after 10 ms at the
    // latest and asks waitpid with WNOHANG. With one, readable means ended, so the plain waitpid
    // does not block.
    const bool ended = pidfd >= 0 ? (fds[0].revents & POLLIN) != 0 : true;
    if (ended && waitpid(pid, &end.status, pidfd >= 0 ? 0 : WNOHANG) == pid) {
      // The child's last words are in the pipe already.
      if (output_open) read_output();
      break;
    }
  }
  // Whatever the child started ends with it.
  kill(-pid, SIGKILL);
  close(out[0]);
  if (pidfd >= 0) close(pidfd);
  return end;
}

}  // namespace

Verdict ReadVerifierAnswer(const std::string& output, int exit_code) {
  const json answer = json::parse(output, nullptr, false);
  if (answer.is_discarded() || !answer.is_object())
    return Failed("verifier_output", "the verifier's answer could not be read");
  try {
    return ReadAnswer(answer, exit_code);
  } catch (const json::exception&) {
    return Failed("verifier_output", "the verifier's answer could not be read");
  }
}

Verdict VerifyRecording(const VerifierConfig& config, const std::string& recording) {
  std::string name = config.temp_dir + "/" + std::to_string(getpid()) + "-XXXXXX.bzrec";
  // The 6 is the length of .bzrec; mkstemps fills in the six X before it. Process 4711 gets a name
  // such as 4711-a8Kq2Z.bzrec, and ClearVerifierLeftovers reads the number back.
  const int fd = mkstemps(name.data(), 6);
  if (fd < 0) return Failed("server", "the recording could not be written for the verifier");
  bool written = true;
  for (size_t done = 0; done < recording.size() && written;) {
    const ssize_t n = write(fd, recording.data() + done, recording.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (errno != EINTR) written = false;
  }
  close(fd);
  if (!written) {
    unlink(name.c_str());
    return Failed("server", "the recording could not be written for the verifier");
  }
  ChildEnd end;
  try {
    end = RunChild(config, name);
  } catch (const std::exception& e) {
    unlink(name.c_str());
    return Failed("server", e.what());
  }
  unlink(name.c_str());

  const VerifierLimits& limits = config.limits;
  // The two flags are looked at before the signal: both kills are a SIGKILL, which would otherwise
  // be reported below as too much processor time.
  if (end.killed_for_output)
    return Failed("verifier_output", "the verifier printed more than " +
                                         std::to_string(limits.output_bytes >> 10) + " KiB");
  if (end.killed_for_time)
    return Failed("verifier_time", "the verifier took longer than " +
                                       std::to_string((limits.wall_ms + 999) / 1000) + " s");
  if (WIFSIGNALED(end.status)) {
    const int sig = WTERMSIG(end.status);
    if (sig == SIGXCPU || sig == SIGKILL)
      return Failed("verifier_cpu", "the verifier used more than " +
                                        std::to_string(limits.cpu_seconds) + " s of processor time");
    if (sig == SIGXFSZ) return Failed("verifier_wrote", "the verifier tried to write a file");
    std::string what = "the verifier crashed (";
    // For a segmentation fault sigabbrev_np gives SEGV, hence SIGSEGV here; for a number it does
    // not know it gives null.
    what += sigabbrev_np(sig) ? std::string("SIG") + sigabbrev_np(sig) : std::to_string(sig);
    what += ")";
    if (limits.memory_bytes > 0)
      what += " within its " + std::to_string(limits.memory_bytes >> 20) + " MiB of memory";
    return Failed("verifier_crash", what);
  }
  const int code = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
  // The child in RunChild leaves with 127 before anything is printed; a 127 with output came from
  // the program and is read as an answer.
  if (code == 127 && end.output.empty())
    return Failed("server", "the verifier " + config.program + " could not be started");
  return ReadVerifierAnswer(end.output, code);
}

// The owner is the number atol reads at the start of the name. Files under this process's own
// number are removed too, so this has to run before the first VerifyRecording, whose file it would
// otherwise take away. A folder that cannot be opened gives an empty loop, not an error.
void ClearVerifierLeftovers(const std::string& temp_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp_dir, ec)) {
    const std::string name = entry.path().filename().string();
    const pid_t owner = static_cast<pid_t>(std::atol(name.c_str()));
    // A file of a server still running (another one on this folder) stays.
    if (owner > 0 && owner != getpid() && kill(owner, 0) == 0) continue;
    if (name.size() > 6 && name.ends_with(".bzrec")) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace bz::server
