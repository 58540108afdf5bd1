// The game's own verifier (`blokzap --verify FILE --json`) run as a child
// process under limits, and what its answer means for the world table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store.h"

namespace bz::server {

struct VerifierLimits {
  int cpu_seconds = 10;               // RLIMIT_CPU
  int64_t memory_bytes = 512 << 20;   // RLIMIT_AS; 0: none (sanitizer builds reserve terabytes)
  int wall_ms = 30000;                // then it is killed
  size_t output_bytes = 1 << 20;      // more on its standard output: killed
};

struct VerifierConfig {
  std::string program;   // the blokzap program (not the launcher)
  std::string data_dir;  // the game's data folder, where it runs
  std::string temp_dir;  // where the recording is written for it
  VerifierLimits limits;
};

// What the verifier said of one recording.
struct Verdict {
  enum class Kind {
    kProved,      // verified, with at least one new row
    kNoRow,       // verified, but no game made a new row of its table (422)
    kDesync,      // the run went another way than recorded (422)
    kRefused,     // damaged, cut short, not a recording, another program's (400)
    kOtherData,   // made with other data files than the server's (409)
    kFailed,      // the verifier crashed, hung, overran or said nonsense (422)
  };
  Kind kind = Kind::kFailed;
  std::string message;         // for a person: the verifier's line, or what went wrong
  std::string error_kind;      // the verifier's error kind, or verifier_crash and the like
  std::optional<int64_t> at_ms;
  RunFacts facts;              // kProved: everything but hash, received_at and size
};

// Writes the recording to a file of its own, runs the verifier on it and
// removes it again.
Verdict VerifyRecording(const VerifierConfig& config, const std::string& recording);

// The verdict of an answer the verifier printed and the exit code it ended
// with (after a normal end).
Verdict ReadVerifierAnswer(const std::string& output, int exit_code);

// Removes what a verification cut short by a kill of the server left in
// temp_dir.
void ClearVerifierLeftovers(const std::string& temp_dir);

}  // namespace bz::server
