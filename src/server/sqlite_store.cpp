// The SQLite engine of the store: one file, write-ahead log, every commit
// synced (synchronous=FULL), so an answered run survives a kill or a power
// cut. Writes go through one connection; reads take a connection of their
// own from a small pool, and the log lets them run beside a write.
//
// The queries are the PostgreSQL engine's (postgres_store.cpp) in SQLite's
// words: ON CONFLICT, RANK() OVER, LIMIT/OFFSET, bound parameters only. What
// is SQLite's own is the connection set-up, BEGIN IMMEDIATE (one writer at a
// time, so a job is claimed without row locks), the clock and the schema's
// column types.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "server/store.h"

namespace bz::server {
namespace {

// The schema, step by step: a new database takes every step, an older one
// the steps it lacks, each in one transaction with the version it reaches.
const std::vector<std::vector<const char*>> kSteps = {
    // 1: the runs and their rows.
    {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version (version) VALUES (0)",
        // A proved run: the recording as received, what the verifier said of it.
        "CREATE TABLE runs ("
        " hash TEXT PRIMARY KEY,"
        " recording BLOB NOT NULL,"
        " size BIGINT NOT NULL,"
        " received_at TEXT NOT NULL,"
        " program TEXT NOT NULL,"
        " program_version TEXT NOT NULL,"
        " data_files TEXT NOT NULL,"
        " length_ms BIGINT NOT NULL,"
        " started_at TEXT,"
        " hidden_reason TEXT,"
        " hidden_at TEXT)",
        // Its rows; hidden is the run's, kept here too so the table reads one
        // index.
        "CREATE TABLE table_rows ("
        " id INTEGER PRIMARY KEY,"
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
    // 2: the jobs of received runs. state is waiting, working (a worker
    // holds it until lease_until, in seconds since 1970) or refused (status
    // and result are the answer; the recording is gone). A proved run's job
    // ends with the run stored.
    {
        "CREATE TABLE jobs ("
        " hash TEXT PRIMARY KEY,"
        " recording BLOB,"
        " state TEXT NOT NULL,"
        " lease_until BIGINT,"
        " tries INTEGER NOT NULL DEFAULT 0,"
        " status INTEGER,"
        " result TEXT,"
        " received_at TEXT NOT NULL)",
        "CREATE INDEX jobs_by_state ON jobs (state)",
    },
};

// Seconds since 1970 by SQLite's clock. The cast turns strftime's text into an integer, the unit
// lease_until is kept in, so a lease can be set and compared inside one statement.
constexpr const char* kNow = "CAST(strftime('%s', 'now') AS INTEGER)";

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A prepared statement with its parameters bound in order.
class Statement {
 public:
  // SQLite keeps its own copy of the SQL, so callers may pass c_str() of a temporary string. When
  // preparing fails stmt_ stays null and there is nothing to finalize, which matters because the
  // destructor doesn't run after a throw here.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw Error(std::string("the database: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same sqlite3_stmt twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(const std::string& text) {
    // SQLite counts parameters from 1, so index_ is raised before use: the first Bind fills ?1,
    // the next ?2. SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as
    // UtcNow()'s result may be bound.
    Check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // An absent value becomes SQL NULL, not an empty string; OptionalText reads it back the same
  // way.
  Statement& Bind(const std::optional<std::string>& text) {
    if (!text) {
      Check(sqlite3_bind_null(stmt_, ++index_));
      return *this;
    }
    return Bind(*text);
  }
  Statement& Bind(int64_t value) {
    Check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
  }
  Statement& BindBlob(const std::string& bytes) {
    // data() of an empty string is not null, so an empty recording is stored as a zero-length blob
    // and still meets a NOT NULL column.
    Check(sqlite3_bind_blob64(stmt_, ++index_, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row to read.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Whatever is neither a row nor the end throws, including a broken constraint or a lock still
    // held when the busy timeout runs out. Inside a Transaction the throw leads to a rollback.
    throw Error(std::string("the database: ") + sqlite3_errmsg(db_));
  }
  // Steps to the end and drops the rows. Statement has no reset, so each object serves one
  // execution with one set of parameters.
  void Run() {
    while (Step()) {
    }
  }

  // Columns count from 0, unlike parameters. SQL NULL reads as 0 here and as an empty string in
  // Text and Blob; use IsNull or OptionalText where the difference matters.
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length comes from SQLite rather than from a terminating NUL, so a NUL inside the text is
    // kept. The bytes are copied because SQLite's pointer ends with the next step or the finalize.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }
  std::optional<std::string> OptionalText(int column) {
    if (IsNull(column)) return std::nullopt;
    return Text(column);
  }
  std::string Blob(int column) {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; both become an empty
    // string.
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size))
                 : std::string();
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw Error(std::string("the database: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // The number of the last bound parameter. It only grows, so the order of the Bind calls must be
  // the order of the question marks.
  int index_ = 0;
};

// For SQL without parameters or wanted rows. SQLite allocates the message, so it is copied into
// text and freed before the throw.
void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw Error("the database: " + text);
  }
}

sqlite3* OpenConnection(const std::string& path) {
  sqlite3* db = nullptr;
  // NOMUTEX means SQLite does not serialize calls on the connection, so one thread at a time may
  // use it. write_mutex_ ensures that for the writer, and the pool does for readers by lending a
  // connection to one call at a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails: it carries the message and must
    // still be closed. The handle is null only when there was no memory for it.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw Error(path + ": " + message);
  }
  // A writer holds the file only for the moment of its commit; the others
  // wait for it rather than fail.
  sqlite3_busy_timeout(db, 10000);
  // The timeout of 10 seconds is set first because switching to the write-ahead log can itself
  // meet a lock. The journal mode stays with the file, but synchronous and foreign_keys belong to
  // the connection, so every new one must set them.
  try {
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=FULL");
    Exec(db, "PRAGMA foreign_keys=ON");
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  return db;
}

// A transaction that rolls back unless committed.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start, so what the transaction reads cannot be changed
  // by another writer before it writes. If BEGIN throws, no object exists and no rollback is
  // tried.
  explicit Transaction(sqlite3* db) : db_(db) { Exec(db_, "BEGIN IMMEDIATE"); }
  // Calls sqlite3_exec directly because Exec throws and a destructor must not. Declare the
  // Transaction before its Statements: they are then finalized first, and the rollback finds none
  // of them in progress.
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    Exec(db_, "COMMIT");
    // Set only once COMMIT has succeeded, so a failed commit is still rolled back.
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// ReadRow reads these ten by position, 0 to 9. A change here must be made there too, and it shifts
// the extra columns that FindRun and Table read from 10 on.
constexpr const char* kRowColumns =
    "run_hash, game, name, points, block_set, zone, lines, blocks, played_at, length_ms";

Row ReadRow(Statement& s) {
  Row row;
  row.hash = s.Text(0);
  row.game = static_cast<int>(s.Int(1));
  row.name = s.Text(2);
  row.points = s.Int(3);
  row.set = static_cast<int>(s.Int(4));
  row.zone = static_cast<int>(s.Int(5));
  row.lines = static_cast<int>(s.Int(6));
  row.blocks = static_cast<int>(s.Int(7));
  row.played_at = s.Text(8);
  row.length_ms = s.Int(9);
  return row;
}

// Writing methods hold write_mutex_ for their whole transaction on writer_; reading methods borrow
// a connection through Reader, which holds pool_mutex_ only while it takes or returns one. No
// method holds both mutexes.
class SqliteStore : public Store {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)) {
    writer_ = OpenConnection(path_);
    // A throwing constructor skips the destructor, so the connection is closed here when the
    // schema can't be prepared.
    try {
      Prepare();
    } catch (...) {
      sqlite3_close(writer_);
      throw;
    }
  }
  // Closes the connections lying in the pool. One lent to a running Reader is not among them, so
  // all calls must have ended before the store is destroyed.
  ~SqliteStore() override {
    for (sqlite3* db : readers_) sqlite3_close(db);
    sqlite3_close(writer_);
  }

  // True when the job is now queued. A new hash is inserted; a refused one gets its recording back
  // and starts over with tries 0. A hash already in runs selects no row, and a waiting or working
  // job fails the last WHERE, so both change nothing and give false. A requeued job keeps its
  // rowid, and with it its early turn in ClaimJob.
  bool AddJob(const std::string& hash, const std::string& recording) override {
    std::lock_guard<std::mutex> lock(write_mutex_);
    Transaction transaction(writer_);
    Statement job(writer_,
                  "INSERT INTO jobs (hash, recording, state, received_at) SELECT ?, ?, 'waiting', ?"
                  " WHERE NOT EXISTS (SELECT 1 FROM runs WHERE hash = ?)"
                  " ON CONFLICT (hash) DO UPDATE SET recording = excluded.recording,"
                  " state = 'waiting', tries = 0, lease_until = NULL, status = NULL, result = NULL,"
                  " received_at = excluded.received_at WHERE jobs.state = 'refused'");
    job.Bind(hash).BindBlob(recording).Bind(UtcNow()).Bind(hash).Run();
    // Counts the rows of the connection's latest INSERT, UPDATE or DELETE, so it must be read
    // before another one runs.
    const bool added = sqlite3_changes(writer_) > 0;
    transaction.Commit();
    return added;
  }

  int64_t WaitingJobs() override {
    Reader reader(*this);
    Statement count(reader.db, "SELECT COUNT(*) FROM jobs WHERE state = 'waiting'");
    return count.Step() ? count.Int(0) : 0;
  }

  // First refuses the jobs whose last allowed lease ran out, then takes the oldest claimable one.
  // With give_up.tries 3 and a lease of 60 seconds, a job claimed at 1000 has tries 1 and
  // lease_until 1060; from 1061 it can be claimed again. When the third lease lapses, tries is 3,
  // so the first UPDATE refuses it with give_up's status and body and the second no longer matches
  // it.
  std::optional<Job> ClaimJob(int lease_seconds, const GiveUp& give_up) override {
    std::lock_guard<std::mutex> lock(write_mutex_);
    Transaction transaction(writer_);
    Statement given_up(writer_,
                       (std::string("UPDATE jobs SET state = 'refused', recording = NULL,"
                                    " lease_until = NULL, status = ?, result = ?"
                                    " WHERE state = 'working' AND tries >= ? AND lease_until < ") +
                        kNow)
                           .c_str());
    given_up.Bind(int64_t{give_up.status}).Bind(give_up.body).Bind(int64_t{give_up.tries}).Run();
    // Choosing and marking are one statement under the write lock, so two workers can't get the
    // same job. Rowids grow with insertion, which makes their order the queue's order.
    Statement claim(writer_,
                    (std::string("UPDATE jobs SET state = 'working', tries = tries + 1, lease_until = ") +
                     kNow + " + ? WHERE rowid = (SELECT rowid FROM jobs WHERE state = 'waiting'"
                     " OR (state = 'working' AND tries < ? AND lease_until < " + kNow +
                     ") ORDER BY rowid LIMIT 1) RETURNING hash, recording")
                        .c_str());
    claim.Bind(int64_t{lease_seconds}).Bind(int64_t{give_up.tries});
    std::optional<Job> job;
    if (claim.Step()) {
      job = Job{claim.Text(0), claim.Blob(1)};
      // The row is already copied into job. The statement must still run to its end, since SQLite
      // refuses to commit while a writing statement is in progress.
      claim.Run();
    }
    transaction.Commit();
    return job;
  }

  // Keeps the row as the answer for FindJob and drops the recording. A hash without a job updates
  // nothing and is not an error.
  void FinishRefused(const std::string& hash, int status, const std::string& body) override {
    std::lock_guard<std::mutex> lock(write_mutex_);
    Transaction transaction(writer_);
    Statement job(writer_,
                  "UPDATE jobs SET state = 'refused', recording = NULL, lease_until = NULL,"
                  " status = ?, result = ? WHERE hash = ?");
    job.Bind(int64_t{status}).Bind(body).Bind(hash).Run();
    transaction.Commit();
  }

  JobStatus FindJob(const std::string& hash) override {
    Reader reader(*this);
    Statement job(reader.db, "SELECT state, status, result FROM jobs WHERE hash = ?");
    job.Bind(hash);
    JobStatus found;
    // No job by this hash: the caller gets JobStatus as it is constructed. A proved run ends here
    // too, as its job was deleted.
    if (!job.Step()) return found;
    const std::string state = job.Text(0);
    found.state = state == "refused"   ? JobStatus::State::kRefused
                  : state == "working" ? JobStatus::State::kWorking
                                       : JobStatus::State::kWaiting;
    // Both columns are NULL until the job is refused, so a waiting or working job reads as status
    // 0 and an empty body.
    found.status = static_cast<int>(job.Int(1));
    found.body = job.Text(2);
    return found;
  }

  // Removing the job and storing the run with its rows is one transaction: a failure at any row,
  // such as a game number given twice, brings the job back and leaves no partial run. The run goes
  // in before its rows because their run_hash refers to it.
  bool FinishProved(const RunFacts& facts, const std::string& recording) override {
    std::lock_guard<std::mutex> lock(write_mutex_);
    Transaction transaction(writer_);
    Statement done(writer_, "DELETE FROM jobs WHERE hash = ?");
    done.Bind(facts.hash).Run();
    Statement run(writer_,
                  "INSERT INTO runs (hash, recording, size, received_at, program, program_version,"
                  " data_files, length_ms, started_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                  " ON CONFLICT (hash) DO NOTHING");
    run.Bind(facts.hash)
        .BindBlob(recording)
        .Bind(static_cast<int64_t>(recording.size()))
        .Bind(facts.received_at)
        .Bind(facts.program)
        .Bind(facts.program_version)
        .Bind(facts.data_files_json)
        .Bind(facts.length_ms)
        .Bind(facts.started_at)
        .Run();
    // This is the count of the INSERT, not of the DELETE before it. Zero means the run was stored
    // earlier, and its rows are left as they are.
    if (sqlite3_changes(writer_) == 0) {
      transaction.Commit();  // the job's end all the same
      return false;
    }
    for (const Row& row : facts.rows) {
      // Prepared anew for each row, as a Statement can't be bound a second time.
      Statement insert(writer_,
                       "INSERT INTO table_rows (run_hash, game, name, points, block_set, zone, lines,"
                       " blocks, played_at, length_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      insert.Bind(facts.hash)
          .Bind(int64_t{row.game})
          .Bind(row.name)
          .Bind(row.points)
          .Bind(int64_t{row.set})
          .Bind(int64_t{row.zone})
          .Bind(int64_t{row.lines})
          .Bind(int64_t{row.blocks})
          .Bind(row.played_at)
          .Bind(row.length_ms)
          .Run();
    }
    transaction.Commit();
    return true;
  }

  // Finds hidden runs too, with their reason and time. Places are counted within the row's own
  // block_set: with shown rows of 900, 700 and 700 points, each 700 has one row above it and gets
  // place 2.
  std::optional<RunFacts> FindRun(const std::string& hash) override {
    Reader reader(*this);
    Statement run(reader.db,
                  "SELECT hash, received_at, program, program_version, data_files, length_ms,"
                  " started_at, size, hidden_reason, hidden_at FROM runs WHERE hash = ?");
    run.Bind(hash);
    if (!run.Step()) return std::nullopt;
    RunFacts facts;
    facts.hash = run.Text(0);
    facts.received_at = run.Text(1);
    facts.program = run.Text(2);
    facts.program_version = run.Text(3);
    facts.data_files_json = run.Text(4);
    facts.length_ms = run.Int(5);
    facts.started_at = run.OptionalText(6);
    facts.size = run.Int(7);
    facts.hidden_reason = run.OptionalText(8);
    facts.hidden_at = run.OptionalText(9);
    // A row's place: one more than the shown rows of its set with more points.
    Statement rows(reader.db,
                   (std::string("SELECT ") + kRowColumns +
                    ", hidden, (SELECT COUNT(*) FROM table_rows o WHERE o.hidden = 0"
                    " AND o.block_set = r.block_set AND o.points > r.points) + 1"
                    " FROM table_rows r WHERE run_hash = ? ORDER BY game")
                       .c_str());
    rows.Bind(hash);
    while (rows.Step()) {
      Row row = ReadRow(rows);
      // Column 10 is hidden and 11 the computed place. A hidden row keeps place as Row constructs
      // it, since it isn't in the table.
      if (rows.Int(10) == 0) row.place = rows.Int(11);
      facts.rows.push_back(std::move(row));
    }
    return facts;
  }

  std::optional<std::string> Recording(const std::string& hash) override {
    Reader reader(*this);
    Statement s(reader.db, "SELECT recording FROM runs WHERE hash = ?");
    s.Bind(hash);
    if (!s.Step()) return std::nullopt;
    // An empty string is a stored recording of no bytes; nullopt means there is no such run.
    return s.Blob(0);
  }

  // Set 0 stands for all sets together, so a row's place there can differ from the one FindRun
  // gives within its set. total counts every matching row, not just the page's.
  TablePage Table(int set, int64_t limit, int64_t offset) override {
    Reader reader(*this);
    TablePage page;
    const std::string where = set == 0 ? " WHERE hidden = 0" : " WHERE hidden = 0 AND block_set = ?";
    Statement count(reader.db, ("SELECT COUNT(*) FROM table_rows" + where).c_str());
    if (set != 0) count.Bind(int64_t{set});
    if (count.Step()) page.total = count.Int(0);
    // The rank is computed before LIMIT and OFFSET cut the page, so places carry on across pages.
    // Points 900, 700, 700, 500 get 1, 2, 2, 4. The id settles the order of ties, so that equal
    // rows don't change places between pages.
    Statement rows(reader.db, (std::string("SELECT ") + kRowColumns +
                               ", RANK() OVER (ORDER BY points DESC) FROM table_rows" + where +
                               " ORDER BY points DESC, id LIMIT ? OFFSET ?")
                                  .c_str());
    // The set's parameter exists only when where contains it, and it comes before LIMIT and
    // OFFSET.
    if (set != 0) rows.Bind(int64_t{set});
    rows.Bind(limit).Bind(offset);
    while (rows.Step()) {
      Row row = ReadRow(rows);
      row.place = rows.Int(10);
      page.rows.push_back(std::move(row));
    }
    return page;
  }

  // Sets the flag on the run and on its rows together, as the table looks only at the rows' copy.
  // Hiding a hidden run again replaces the reason and time and returns true.
  bool Hide(const std::string& hash, const std::string& reason) override {
    std::lock_guard<std::mutex> lock(write_mutex_);
    Transaction transaction(writer_);
    Statement run(writer_, "UPDATE runs SET hidden_reason = ?, hidden_at = ? WHERE hash = ?");
    run.Bind(reason).Bind(UtcNow()).Bind(hash).Run();
    // No such run: returning without Commit rolls back a transaction that changed nothing.
    if (sqlite3_changes(writer_) == 0) return false;
    Statement rows(writer_, "UPDATE table_rows SET hidden = 1 WHERE run_hash = ?");
    rows.Bind(hash).Run();
    transaction.Commit();
    return true;
  }

  std::vector<std::string> RunHashes() override {
    Reader reader(*this);
    Statement s(reader.db, "SELECT hash FROM runs ORDER BY received_at, hash");
    std::vector<std::string> hashes;
    while (s.Step()) hashes.push_back(s.Text(0));
    return hashes;
  }

  std::string Describe() const override { return "sqlite:" + path_; }

 private:
  // A read connection from the pool for the length of one call.
  struct Reader {
    // Declare a Reader before the Statements that use it, so they are finalized before its
    // connection goes back to the pool.
    explicit Reader(SqliteStore& store) : store(store) {
      {
        std::lock_guard<std::mutex> lock(store.pool_mutex_);
        if (!store.readers_.empty()) {
          db = store.readers_.back();
          store.readers_.pop_back();
        }
      }
      // Opened outside the lock, so a slow open doesn't hold up other readers. The pool grows to
      // the largest number of reads that ran at once and shrinks only when the store is destroyed.
      if (!db) db = OpenConnection(store.path_);
    }
    ~Reader() {
      std::lock_guard<std::mutex> lock(store.pool_mutex_);
      store.readers_.push_back(db);
    }
    SqliteStore& store;
    sqlite3* db = nullptr;
  };

  // Makes the schema in a new database, or upgrades one made before, a
  // step at a time.
  void Prepare() {
    // The version is read afresh under the write lock on each round, so of two servers starting on
    // one file the second waits and then sees the steps the first has done. A new database goes
    // from 0 to 1 to 2, one commit per step.
    for (;;) {
      Transaction transaction(writer_);
      Statement exists(writer_,
                       "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                       " AND name = 'schema_version'");
      exists.Step();
      int64_t found = 0;
      // Without the table the version is 0. It has to be looked up first, because preparing a
      // SELECT on a missing table is an error.
      if (exists.Int(0) != 0) {
        Statement version(writer_, "SELECT MAX(version) FROM schema_version");
        version.Step();
        found = version.Int(0);
      }
      if (found > kSchemaVersion)
        throw Error(path_ + ": the database is of schema version " + std::to_string(found) +
                    ", newer than this server's " + std::to_string(kSchemaVersion) +
                    "; a newer blokzap-server made it and only such a one can use it");
      if (found == kSchemaVersion) return;
      // kSteps[n] leads from version n to n + 1, so a new step goes at the end and kSchemaVersion
      // must match the number of steps.
      for (const char* sql : kSteps[static_cast<size_t>(found)]) Exec(writer_, sql);
      // Prepared only after the step has run, since the first step is what creates schema_version.
      Statement version(writer_, "UPDATE schema_version SET version = ?");
      version.Bind(found + 1).Run();
      transaction.Commit();
    }
  }

  std::string path_;
  sqlite3* writer_ = nullptr;
  std::mutex write_mutex_;
  std::mutex pool_mutex_;
  // Idle connections only, guarded by pool_mutex_. The last one returned is lent first.
  std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path_text) {
  const std::filesystem::path path = path_text;
  std::error_code ec;
  // An error here is not reported: if the folder is really missing, opening the file fails next,
  // and that error names the path. A bare file name has no parent and skips this.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  return std::make_unique<SqliteStore>(path.string());
}

std::unique_ptr<Store> OpenStore(const std::string& url) {
  const std::string scheme = "sqlite:";
  // rfind from position 0 tests for a prefix. "sqlite:data/runs.db" opens data/runs.db, while
  // "sqlite:" with no path falls through to the error below.
  if (url.rfind(scheme, 0) == 0 && url.size() > scheme.size())
    return OpenSqliteStore(url.substr(scheme.size()));
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(url);
  // The URL may carry a password, so it passes through MaskPassword before it enters the message.
  throw std::runtime_error(MaskPassword(url) +
                           ": not a database this server knows (sqlite:PATH or postgresql://...)");
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime would share a static one between threads.
  gmtime_r(&now, &utc);
  char text[32];
  // Gives 20 characters, such as 2001-02-03T04:05:06Z, which fit in the buffer. With its fixed
  // width and UTC, sorting the text sorts by time.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace bz::server
