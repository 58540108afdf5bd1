// The world table's API, apart from HTTP: each call gives the status and the
// JSON body of its answer. A submission is hashed, looked up, verified by the
// game's verifier on one of the workers and stored when it proves rows.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/store.h"
#include "server/verifier.h"
#include "server/work_queue.h"

namespace bz::server {

struct Answer {
  int status = 200;
  std::string body;  // JSON, else the bytes of a recording
  std::string content_type = "application/json";
  int retry_after = 0;        // seconds, sent as Retry-After when above 0
  std::string download_name;  // sent as an attachment under this name
};

// {"error": message} and status.
Answer ErrorAnswer(int status, const std::string& message);

// The SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

class WorldTable {
 public:
  WorldTable(Store& store, VerifierConfig verifier, int workers, size_t queue_capacity);

  // POST /api/runs. done is called once, on a worker or (a run stored
  // before, a full queue) before Submit returns.
  void Submit(std::string recording, std::function<void(Answer)> done);

  Answer Info() const;                                      // GET /api/info
  Answer Table(const std::string& set, const std::string& limit,
               const std::string& offset);                  // GET /api/table
  Answer Run(const std::string& hash);                      // GET /api/runs/HASH
  Answer Recording(const std::string& hash);                // GET /api/runs/HASH/recording

  // Verifies a stored run again with the current verifier (on this thread):
  // empty when it still proves the same rows, else why not. Throws
  // std::runtime_error when the verifier could not be asked.
  std::string Recheck(const std::string& hash);

 private:
  Answer Verified(const Verdict& verdict, const std::string& hash, const std::string& recording);
  Answer RunAnswer(int status, const RunFacts& facts) const;

  Store& store_;
  const VerifierConfig verifier_;
  WorkQueue queue_;  // last: its workers stop before the rest goes
};

}  // namespace bz::server
