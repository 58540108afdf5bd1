// The world table's store: runs (the recording as received and what the
// verifier said of it), their rows, and the jobs of runs waiting to be
// verified, behind one interface so that the server does not know which
// database engine keeps them.
//
// SQLite is the engine for one machine, PostgreSQL the one several servers
// share. A run and its rows go in as one transaction with the end of its
// job (so a submission cut off leaves nothing), a run's key is the SHA-256
// of its bytes (adding it twice is harmless), places are counted by the
// database, so several servers agree on them, and a job is taken by one
// worker of any server for a lease: a server that dies holding it loses
// nothing, another takes the job when the lease has run out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bz::server {

// One row of the world table: a game of a run that put a new row into the
// run's own high-score table, with the name typed there.
struct Row {
  std::string hash;  // the run's
  int game = 0;      // the game's number within the run, from 1
  std::string name;
  int64_t points = 0;
  int set = 0;       // the block set, 1 to 3
  int zone = 0;
  int lines = 0;
  int blocks = 0;
  std::string played_at;  // when the run started (else when it was received), ISO 8601 UTC
  int64_t length_ms = 0;  // the whole run's length
  std::optional<int64_t> place;  // in its block set's table; none while hidden
};

// What is kept of a run besides its recording.
struct RunFacts {
  std::string hash;
  std::string received_at;
  std::string program;
  std::string program_version;
  std::string data_files_json;  // {"NAME": "hash", ...} as the verifier named them
  int64_t length_ms = 0;
  std::optional<std::string> started_at;
  int64_t size = 0;  // the recording's bytes
  std::optional<std::string> hidden_reason;
  std::optional<std::string> hidden_at;
  std::vector<Row> rows;
};

struct TablePage {
  int64_t total = 0;  // rows of the table, shown or not
  std::vector<Row> rows;
};

// A run received and not yet verified.
struct Job {
  std::string hash;
  std::string recording;
};

// When a job is given up, and the answer it is ended with then.
struct GiveUp {
  int tries;
  int status;
  std::string body;
};

// What the jobs table says of a hash.
struct JobStatus {
  enum class State { kNone, kWaiting, kWorking, kRefused };
  State state = State::kNone;
  int status = 0;    // kRefused: the answer's status and JSON body
  std::string body;
};

// The schema's version this server writes; it upgrades an older database
// and refuses a newer one.
constexpr int kSchemaVersion = 2;

class Store {
 public:
  virtual ~Store() = default;

  // A job for a received run. True when it is new (or a refused run is
  // tried again), false when the run is waiting or being verified already,
  // or stored: a run is never stored but by the job that was made for it.
  virtual bool AddJob(const std::string& hash, const std::string& recording) = 0;

  // The jobs no worker has taken.
  virtual int64_t WaitingJobs() = 0;

  // Takes the oldest job that is waiting or whose lease has run out, for
  // lease_seconds. A job whose lease ran out give_up.tries times (every
  // worker that took it stopped before its end: a run that brings servers
  // down, say) is taken no more: it ends refused with give_up's answer, and
  // only a run sent again is tried anew.
  virtual std::optional<Job> ClaimJob(int lease_seconds, const GiveUp& give_up) = 0;

  // A proved run's end: the run with its recording and rows stored and its
  // job removed, in one transaction made durable before this returns. False
  // when a run with this hash was stored already (nothing is changed then).
  virtual bool FinishProved(const RunFacts& facts, const std::string& recording) = 0;

  // A refused run's end: the answer kept in its job for whoever asks.
  virtual void FinishRefused(const std::string& hash, int status, const std::string& body) = 0;

  virtual JobStatus FindJob(const std::string& hash) = 0;

  // A run's facts and rows, with the rows' current places.
  virtual std::optional<RunFacts> FindRun(const std::string& hash) = 0;
  virtual std::optional<std::string> Recording(const std::string& hash) = 0;

  // The rows that are shown, best first (points, then the earlier stored);
  // set 0 is every block set, and places are counted in that table.
  virtual TablePage Table(int set, int64_t limit, int64_t offset) = 0;

  // Hides a run's rows from the table, keeping them and the reason. False
  // when there is no such run.
  virtual bool Hide(const std::string& hash, const std::string& reason) = 0;

  // Every stored run's hash, the first stored first.
  virtual std::vector<std::string> RunHashes() = 0;

  // The engine and where it keeps the table, for a person (no password).
  virtual std::string Describe() const = 0;
};

// The store a --database URL names: "sqlite:PATH" (made when missing) or
// "postgresql://..." (libpq's URL; "postgres://" too). The schema is made or
// upgraded. Throws std::runtime_error with a message for a person (which
// never holds the URL's password) when it cannot be opened.
std::unique_ptr<Store> OpenStore(const std::string& url);

std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenPostgresStore(const std::string& url);

// A PostgreSQL URL with its password (in the user part or as a parameter)
// masked, for logs and messages.
std::string MaskPassword(const std::string& url);

// The time now as the store writes it: 2026-12-15T10:30:00Z.
std::string UtcNow();

}  // namespace bz::server
