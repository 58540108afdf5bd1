// The PostgreSQL engine of the store, for several servers sharing one
// database: the same tables and queries as the SQLite engine, with jobs
// claimed under row locks (SELECT ... FOR UPDATE SKIP LOCKED), so that each
// waiting job goes to one worker of one server.
//
// Connections come from a small pool, one per call. A connection lost (the
// database restarted, the network cut) is dropped and the call is made
// again on a new one for up to half a minute: every write is one
// transaction that is safe to repeat (a run's key is its hash), so a call
// cut off between its commit and its answer is simply answered by the next.
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "server/store.h"

namespace bz::server {
namespace {

// The schema, step by step, as in the SQLite engine (sqlite_store.cpp).
const std::vector<std::vector<const char*>> kSteps = {
    // 1: the runs and their rows.
    {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version (version) VALUES (0)",
        "CREATE TABLE runs ("
        " hash TEXT PRIMARY KEY,"
        " recording BYTEA NOT NULL,"
        " size BIGINT NOT NULL,"
        " received_at TEXT NOT NULL,"
        " program TEXT NOT NULL,"
        " program_version TEXT NOT NULL,"
        " data_files TEXT NOT NULL,"
        " length_ms BIGINT NOT NULL,"
        " started_at TEXT,"
        " hidden_reason TEXT,"
        " hidden_at TEXT)",
        "CREATE TABLE table_rows ("
        " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " run_hash TEXT NOT NULL REFERENCES runs (hash),"
        " game INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " points BIGINT NOT NULL,"
        " block_set INTEGER NOT NULL,"
        " zone INTEGER NOT NULL,"
        " lines INTEGER NOT NULL,"
        " blocks INTEGER NOT NULL,"
        " played_at TEXT NOT NULL,"
        " length_ms BIGINT NOT NULL,"
        " hidden INTEGER NOT NULL DEFAULT 0,"
        " UNIQUE (run_hash, game))",
        "CREATE INDEX table_rows_by_set ON table_rows (hidden, block_set, points DESC, id)",
        "CREATE INDEX table_rows_all ON table_rows (hidden, points DESC, id)",
    },
    // 2: the jobs of received runs (see sqlite_store.cpp); id keeps their order.
    {
        "CREATE TABLE jobs ("
        " id BIGINT GENERATED ALWAYS AS IDENTITY,"
        " hash TEXT PRIMARY KEY,"
        " recording BYTEA,"
        " state TEXT NOT NULL,"
        " lease_until BIGINT,"
        " tries INTEGER NOT NULL DEFAULT 0,"
        " status INTEGER,"
        " result TEXT,"
        " received_at TEXT NOT NULL)",
        "CREATE INDEX jobs_by_state ON jobs (state, id)",
    },
};

// The database's clock in whole seconds since 1970: every server's leases
// are counted by the same clock.
#define PG_NOW "CAST(EXTRACT(EPOCH FROM now()) AS BIGINT)"

// The first key of the advisory locks taken for one run's hash (the second
// is the hash's): a job is made, and a run stored, under it.
#define PG_RUN_LOCK "7418266"

#define ROW_COLUMNS "run_hash, game, name, points, block_set, zone, lines, blocks, played_at, length_ms"

// How long a call keeps trying to reach a database that went away.
constexpr auto kReconnectPatience = std::chrono::seconds(30);

// Where a URL holds passwords (start, length), first to last: in the user
// part (postgresql://user:PASSWORD@host/...) and as a parameter
// (...?password=PASSWORD&...).
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url) {
  std::vector<std::pair<size_t, size_t>> spans;
  const size_t query = url.find('?');
  const size_t start = url.find("://");
  if (start != std::string::npos) {
    const size_t at = url.rfind('@', query == std::string::npos ? std::string::npos : query);
    const size_t colon = url.find(':', start + 3);
    if (at != std::string::npos && at > start && colon != std::string::npos && colon < at)
      spans.emplace_back(colon + 1, at - colon - 1);
  }
  for (size_t at = query; at != std::string::npos; at = url.find('&', at + 1)) {
    const std::string key = "password=";
    if (url.compare(at + 1, key.size(), key) != 0) continue;
    const size_t value = at + 1 + key.size();
    const size_t end = url.find('&', value);
    spans.emplace_back(value, (end == std::string::npos ? url.size() : end) - value);
  }
  return spans;
}

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection is gone, or the database is going down or chose this
// transaction to fail (a deadlock, a serialization failure): worth another try.
class Lost : public Error {
 public:
  using Error::Error;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The parameters of a query, bound in order ($1, $2, ...): text, none
// (NULL) or bytes.
class Params {
 public:
  Params& Add(std::string text) {
    values_.push_back(std::move(text));
    nulls_.push_back(false);
    formats_.push_back(0);
    return *this;
  }
  Params& Add(const std::optional<std::string>& text) {
    Add(text.value_or(""));
    nulls_.back() = !text;
    return *this;
  }
  Params& Add(int64_t value) { return Add(std::to_string(value)); }
  Params& AddBytes(std::string bytes) {
    Add(std::move(bytes));
    formats_.back() = 1;
    return *this;
  }

  int size() const { return static_cast<int>(values_.size()); }
  std::vector<const char*> Values() const {
    std::vector<const char*> out;
    for (size_t i = 0; i < values_.size(); ++i) out.push_back(nulls_[i] ? nullptr : values_[i].data());
    return out;
  }
  std::vector<int> Lengths() const {
    std::vector<int> out;
    for (const std::string& v : values_) out.push_back(static_cast<int>(v.size()));
    return out;
  }
  const int* Formats() const { return formats_.data(); }

 private:
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;
};

// A query's rows; columns as text (else as bytes, when asked for binary).
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const { return PQntuples(result_); }
  int64_t Changed() const { return std::atoll(PQcmdTuples(result_)); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<size_t>(PQgetlength(result_, row, column)));
  }
  std::optional<std::string> OptionalText(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    return Text(row, column);
  }
  int64_t Int(int row, int column) const { return std::atoll(PQgetvalue(result_, row, column)); }

 private:
  PGresult* result_;
};

class PgConnection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}

  Result Exec(const char* sql, const Params& params = Params(), bool binary = false) {
    const std::vector<const char*> values = params.Values();
    const std::vector<int> lengths = params.Lengths();
    PGresult* raw = PQexecParams(conn_, sql, params.size(), nullptr, values.data(), lengths.data(),
                                 params.Formats(), binary ? 1 : 0);
    Result result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    const std::string message =
        "the database: " + Trimmed(raw && *PQresultErrorMessage(raw) ? PQresultErrorMessage(raw)
                                                                     : PQerrorMessage(conn_));
    if (PQstatus(conn_) != CONNECTION_OK || code.empty() || code.rfind("08", 0) == 0 ||
        code.rfind("57P", 0) == 0 || code == "40001" || code == "40P01")
      throw Lost(message);
    throw Error(message);
  }

 private:
  PGconn* conn_;
};

class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string url) : url_(std::move(url)) {
    for (const auto& [from, size] : PasswordSpans(url_)) secrets_.push_back(url_.substr(from, size));
    // A database out of reach at the start is reported at once.
    Do(
        [&](PgConnection& c) {
          Prepare(c);
          return 0;
        },
        std::chrono::seconds(0));
  }
  ~PostgresStore() override {
    for (PGconn* conn : idle_) PQfinish(conn);
  }

  bool AddJob(const std::string& hash, const std::string& recording) override {
    return Do([&](PgConnection& c) {
      c.Exec("BEGIN");
      // A run's job is made, and its run stored, under a lock of its hash:
      // the look at the runs below sees a run stored by a job that was
      // ending meanwhile (else the job would be made again, and its
      // submission told that it stored the run).
      c.Exec("SELECT pg_advisory_xact_lock(" PG_RUN_LOCK ", hashtext($1))", Params().Add(hash));
      const bool added =
          c.Exec("INSERT INTO jobs (hash, recording, state, received_at)"
                 " SELECT $1::text, $2::bytea, 'waiting', $3::text"
                 " WHERE NOT EXISTS (SELECT 1 FROM runs WHERE hash = $1::text)"
                 " ON CONFLICT (hash) DO UPDATE SET recording = EXCLUDED.recording,"
                 " state = 'waiting', tries = 0, lease_until = NULL, status = NULL, result = NULL,"
                 " received_at = EXCLUDED.received_at WHERE jobs.state = 'refused'",
                 Params().Add(hash).AddBytes(recording).Add(UtcNow()))
              .Changed() > 0;
      c.Exec("COMMIT");
      return added;
    });
  }

  int64_t WaitingJobs() override {
    return Do([&](PgConnection& c) {
      return c.Exec("SELECT COUNT(*) FROM jobs WHERE state = 'waiting'").Int(0, 0);
    });
  }

  std::optional<Job> ClaimJob(int lease_seconds, const GiveUp& give_up) override {
    return Do([&](PgConnection& c) -> std::optional<Job> {
      // The jobs given up and the one claimed are apart (tries), so both
      // changes go in one statement.
      const Result claimed = c.Exec(
          "WITH given_up AS (UPDATE jobs SET state = 'refused', recording = NULL, lease_until = NULL,"
          " status = $3, result = $4 WHERE state = 'working' AND tries >= $2 AND lease_until < " PG_NOW ")"
          " UPDATE jobs SET state = 'working', tries = tries + 1, lease_until = " PG_NOW " + $1"
          " WHERE hash = (SELECT hash FROM jobs WHERE state = 'waiting'"
          " OR (state = 'working' AND tries < $2 AND lease_until < " PG_NOW ")"
          " ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING hash, recording",
          Params()
              .Add(int64_t{lease_seconds})
              .Add(int64_t{give_up.tries})
              .Add(int64_t{give_up.status})
              .Add(give_up.body),
          true);
      if (claimed.Rows() == 0) return std::nullopt;
      return Job{claimed.Text(0, 0), claimed.Text(0, 1)};
    });
  }

  bool FinishProved(const RunFacts& facts, const std::string& recording) override {
    return Do([&](PgConnection& c) {
      c.Exec("BEGIN");
      c.Exec("SELECT pg_advisory_xact_lock(" PG_RUN_LOCK ", hashtext($1))", Params().Add(facts.hash));
      c.Exec("DELETE FROM jobs WHERE hash = $1", Params().Add(facts.hash));
      const Result run = c.Exec(
          "INSERT INTO runs (hash, recording, size, received_at, program, program_version,"
          " data_files, length_ms, started_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
          " ON CONFLICT (hash) DO NOTHING",
          Params()
              .Add(facts.hash)
              .AddBytes(recording)
              .Add(static_cast<int64_t>(recording.size()))
              .Add(facts.received_at)
              .Add(facts.program)
              .Add(facts.program_version)
              .Add(facts.data_files_json)
              .Add(facts.length_ms)
              .Add(facts.started_at));
      const bool added = run.Changed() > 0;
      if (added) {
        for (const Row& row : facts.rows) {
          c.Exec("INSERT INTO table_rows (run_hash, game, name, points, block_set, zone, lines,"
                 " blocks, played_at, length_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                 Params()
                     .Add(facts.hash)
                     .Add(int64_t{row.game})
                     .Add(row.name)
                     .Add(row.points)
                     .Add(int64_t{row.set})
                     .Add(int64_t{row.zone})
                     .Add(int64_t{row.lines})
                     .Add(int64_t{row.blocks})
                     .Add(row.played_at)
                     .Add(row.length_ms));
        }
      }
      c.Exec("COMMIT");
      return added;
    });
  }

  void FinishRefused(const std::string& hash, int status, const std::string& body) override {
    Do([&](PgConnection& c) {
      c.Exec("UPDATE jobs SET state = 'refused', recording = NULL, lease_until = NULL,"
             " status = $1, result = $2 WHERE hash = $3",
             Params().Add(int64_t{status}).Add(body).Add(hash));
      return 0;
    });
  }

  JobStatus FindJob(const std::string& hash) override {
    return Do([&](PgConnection& c) {
      const Result job = c.Exec("SELECT state, status, result FROM jobs WHERE hash = $1", Params().Add(hash));
      JobStatus found;
      if (job.Rows() == 0) return found;
      const std::string state = job.Text(0, 0);
      found.state = state == "refused"   ? JobStatus::State::kRefused
                    : state == "working" ? JobStatus::State::kWorking
                                         : JobStatus::State::kWaiting;
      found.status = static_cast<int>(job.Int(0, 1));
      found.body = job.Text(0, 2);
      return found;
    });
  }

  std::optional<RunFacts> FindRun(const std::string& hash) override {
    return Do([&](PgConnection& c) -> std::optional<RunFacts> {
      const Result run = c.Exec(
          "SELECT hash, received_at, program, program_version, data_files, length_ms,"
          " started_at, size, hidden_reason, hidden_at FROM runs WHERE hash = $1",
          Params().Add(hash));
      if (run.Rows() == 0) return std::nullopt;
      RunFacts facts;
      facts.hash = run.Text(0, 0);
      facts.received_at = run.Text(0, 1);
      facts.program = run.Text(0, 2);
      facts.program_version = run.Text(0, 3);
      facts.data_files_json = run.Text(0, 4);
      facts.length_ms = run.Int(0, 5);
      facts.started_at = run.OptionalText(0, 6);
      facts.size = run.Int(0, 7);
      facts.hidden_reason = run.OptionalText(0, 8);
      facts.hidden_at = run.OptionalText(0, 9);
      // A row's place: one more than the shown rows of its set with more points.
      const Result rows = c.Exec(
          "SELECT " ROW_COLUMNS ", hidden, (SELECT COUNT(*) FROM table_rows o WHERE o.hidden = 0"
          " AND o.block_set = r.block_set AND o.points > r.points) + 1"
          " FROM table_rows r WHERE run_hash = $1 ORDER BY game",
          Params().Add(hash));
      for (int i = 0; i < rows.Rows(); ++i) {
        Row row = ReadRow(rows, i);
        if (rows.Int(i, 10) == 0) row.place = rows.Int(i, 11);
        facts.rows.push_back(std::move(row));
      }
      return facts;
    });
  }

  std::optional<std::string> Recording(const std::string& hash) override {
    return Do([&](PgConnection& c) -> std::optional<std::string> {
      const Result run = c.Exec("SELECT recording FROM runs WHERE hash = $1", Params().Add(hash), true);
      if (run.Rows() == 0) return std::nullopt;
      return run.Text(0, 0);
    });
  }

  TablePage Table(int set, int64_t limit, int64_t offset) override {
    return Do([&](PgConnection& c) {
      TablePage page;
      Params params;
      std::string where = " WHERE hidden = 0";
      if (set != 0) {
        where += " AND block_set = $1";
        params.Add(int64_t{set});
      }
      page.total = c.Exec(("SELECT COUNT(*) FROM table_rows" + where).c_str(), params).Int(0, 0);
      const std::string n = std::to_string(params.size() + 1);
      const std::string m = std::to_string(params.size() + 2);
      params.Add(limit).Add(offset);
      const Result rows = c.Exec(("SELECT " ROW_COLUMNS ", RANK() OVER (ORDER BY points DESC) FROM table_rows" +
                                  where + " ORDER BY points DESC, id LIMIT $" + n + " OFFSET $" + m)
                                     .c_str(),
                                 params);
      for (int i = 0; i < rows.Rows(); ++i) {
        Row row = ReadRow(rows, i);
        row.place = rows.Int(i, 10);
        page.rows.push_back(std::move(row));
      }
      return page;
    });
  }

  bool Hide(const std::string& hash, const std::string& reason) override {
    return Do([&](PgConnection& c) {
      c.Exec("BEGIN");
      const Result run = c.Exec("UPDATE runs SET hidden_reason = $1, hidden_at = $2 WHERE hash = $3",
                                Params().Add(reason).Add(UtcNow()).Add(hash));
      if (run.Changed() == 0) {
        c.Exec("ROLLBACK");
        return false;
      }
      c.Exec("UPDATE table_rows SET hidden = 1 WHERE run_hash = $1", Params().Add(hash));
      c.Exec("COMMIT");
      return true;
    });
  }

  std::vector<std::string> RunHashes() override {
    return Do([&](PgConnection& c) {
      const Result runs = c.Exec("SELECT hash FROM runs ORDER BY received_at, hash");
      std::vector<std::string> hashes;
      for (int i = 0; i < runs.Rows(); ++i) hashes.push_back(runs.Text(i, 0));
      return hashes;
    });
  }

  std::string Describe() const override { return MaskPassword(url_); }

 private:
  static Row ReadRow(const Result& r, int i) {
    Row row;
    row.hash = r.Text(i, 0);
    row.game = static_cast<int>(r.Int(i, 1));
    row.name = r.Text(i, 2);
    row.points = r.Int(i, 3);
    row.set = static_cast<int>(r.Int(i, 4));
    row.zone = static_cast<int>(r.Int(i, 5));
    row.lines = static_cast<int>(r.Int(i, 6));
    row.blocks = static_cast<int>(r.Int(i, 7));
    row.played_at = r.Text(i, 8);
    row.length_ms = r.Int(i, 9);
    return row;
  }

  // Makes the schema in a new database, or upgrades one made before, a step
  // at a time; servers starting together take turns under a lock.
  void Prepare(PgConnection& c) {
    for (;;) {
      c.Exec("BEGIN");
      c.Exec("SELECT pg_advisory_xact_lock(7418265)");
      int64_t found = 0;
      if (c.Exec("SELECT to_regclass('schema_version') IS NOT NULL").Text(0, 0) == "t")
        found = c.Exec("SELECT MAX(version) FROM schema_version").Int(0, 0);
      if (found > kSchemaVersion)
        throw Error(Describe() + ": the database is of schema version " + std::to_string(found) +
                    ", newer than this server's " + std::to_string(kSchemaVersion) +
                    "; a newer blokzap-server made it and only such a one can use it");
      if (found == kSchemaVersion) {
        c.Exec("COMMIT");
        return;
      }
      for (const char* sql : kSteps[static_cast<size_t>(found)]) c.Exec(sql);
      c.Exec("UPDATE schema_version SET version = $1", Params().Add(found + 1));
      c.Exec("COMMIT");
    }
  }

  // A message of libpq's may quote a part of the URL (a bad escape in the
  // password, say): the password never leaves the server.
  std::string Scrubbed(std::string message) const {
    for (const std::string& secret : secrets_) {
      for (size_t at; !secret.empty() && (at = message.find(secret)) != std::string::npos;)
        message.replace(at, secret.size(), "***");
    }
    return message;
  }

  PGconn* Connect() {
    // A database that does not answer is given up on after a while, unless
    // the URL says otherwise (its values come after these).
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "blokzap-server", url_.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn) throw Lost("the database: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string message = Scrubbed(Trimmed(PQerrorMessage(conn)));
      PQfinish(conn);
      throw Lost(Describe() + ": " + message);
    }
    return conn;
  }

  // Runs call on a pooled connection; again on a new one while the database
  // is out of reach, for up to kReconnectPatience.
  template <class Call>
  auto Do(Call&& call, std::chrono::seconds patience = kReconnectPatience)
      -> decltype(call(std::declval<PgConnection&>())) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(50);
    for (;;) {
      PGconn* conn = nullptr;
      try {
        conn = Take();
        PgConnection connection(conn);
        auto result = call(connection);
        Give(conn);
        return result;
      } catch (const Lost& e) {
        if (conn) PQfinish(conn);
        DropIdle();  // lost with it, most likely
        if (std::chrono::steady_clock::now() >= deadline) throw Error(e.what());
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
      } catch (...) {
        if (conn) PQfinish(conn);  // in the middle of a transaction, perhaps
        throw;
      }
    }
  }

  PGconn* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        PGconn* conn = idle_.back();
        idle_.pop_back();
        return conn;
      }
    }
    return Connect();
  }

  void Give(PGconn* conn) {
    if (PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE) {
      PQfinish(conn);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(conn);
  }

  void DropIdle() {
    std::vector<PGconn*> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(idle_);
    }
    for (PGconn* conn : dropped) PQfinish(conn);
  }

  const std::string url_;
  std::vector<std::string> secrets_;
  std::mutex mutex_;
  std::vector<PGconn*> idle_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

std::string MaskPassword(const std::string& url) {
  std::string masked = url;
  const auto spans = PasswordSpans(url);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) masked.replace(it->first, it->second, "***");
  return masked;
}

}  // namespace bz::server
