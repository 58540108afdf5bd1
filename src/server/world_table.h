// The world table's API, apart from HTTP: each call gives the status and the
// JSON body of its answer. A submission is hashed, looked up, and becomes a
// job in the store; a worker of this server or of another one on the same
// database takes it, verifies it with the game's verifier and stores it when
// it proves rows. The client hears from the server it sent to: the answer
// when it comes soon, else 202 and the address to ask again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"
#include "server/verifier.h"

namespace bz::server {

struct Answer {
  int status = 200;
  std::string body;  // JSON, else the bytes of a recording
  std::string content_type = "application/json";
  int retry_after = 0;        // seconds, sent as Retry-After when above 0
  std::string download_name;  // sent as an attachment under this name
  std::string location;       // sent as Location when not empty
};

struct JobTimes {
  int lease_seconds = 60;  // a worker's hold on a job; another takes it after
  int tries = 3;           // holds that ran out before a job is given up
  std::chrono::milliseconds answer_wait{5000};  // a submission's wait before 202
  std::chrono::milliseconds idle_poll{500};     // a free worker's look for others' jobs
  std::chrono::milliseconds answer_poll{100};   // a waiting submission's look at its job
};

// {"error": message} and status.
Answer ErrorAnswer(int status, const std::string& message);

// The SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

class WorldTable {
 public:
  // workers 0: none (the jobs are left to other servers).
  WorldTable(Store& store, VerifierConfig verifier, int workers, size_t queue_capacity,
             JobTimes times = {});
  ~WorldTable();  // the workers finish the jobs they hold; the waiting clients get no answer
  WorldTable(const WorldTable&) = delete;
  WorldTable& operator=(const WorldTable&) = delete;

  // POST /api/runs. done is called once: on a worker or the watcher thread,
  // or (a run stored before, a full queue, a failing store) before Submit
  // returns.
  void Submit(std::string recording, std::function<void(Answer)> done);

  Answer Job(const std::string& hash);                      // GET /api/jobs/HASH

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
  struct Waiter {
    std::function<void(Answer)> done;
    bool created;  // its submission made the job
    std::chrono::steady_clock::time_point deadline;
  };

  void Work();   // a worker: takes the jobs of every server
  void Watch();  // answers the waiting clients whose jobs ended elsewhere, or whose time is up
  // Verifies a job and keeps its end.
  void Verify(const bz::server::Job& job);
  // Answers the clients waiting for hash: a refusal, else the stored run
  // (201 to the one whose job stored it now).
  void Answered(const std::string& hash, const std::optional<Answer>& refusal, bool added);
  std::vector<Waiter> TakeWaiters(const std::string& hash);
  Answer RunAnswer(int status, const RunFacts& facts) const;

  Store& store_;
  const VerifierConfig verifier_;
  const size_t queue_capacity_;
  const JobTimes times_;

  std::mutex mutex_;
  std::condition_variable wake_workers_;
  std::condition_variable wake_watcher_;
  int fresh_jobs_ = 0;  // added here and not yet looked for by a worker
  bool stopping_ = false;
  std::multimap<std::string, Waiter> waiters_;
  std::vector<std::thread> threads_;  // last: they stop before the rest goes
};

}  // namespace bz::server
