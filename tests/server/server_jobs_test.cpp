// The store's schema and the jobs of received runs, on SQLite and (run again
// by the suite) on PostgreSQL: an older database upgraded, a newer one
// refused, an answer that comes late, a job left by a killed server, and one
// that every server lost.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "server_harness.h"

namespace bz::server_test {
namespace {

using nlohmann::json;

// The URL of a new database for several servers in turn.
std::string SharedDatabase(const TempFolder& folder) {
  const std::string database = NewDatabase();
  return database.empty() ? "sqlite:" + folder.path() + "/world.sqlite" : database;
}

// A database as the first server wrote it (schema version 1: no jobs), with
// one run in its table.
std::string VersionOneSchema(bool postgres) {
  std::string sql =
      "CREATE TABLE schema_version (version INTEGER NOT NULL);"
      "INSERT INTO schema_version (version) VALUES (1);"
      "CREATE TABLE runs (hash TEXT PRIMARY KEY, recording BLOB NOT NULL, size BIGINT NOT NULL,"
      " received_at TEXT NOT NULL, program TEXT NOT NULL, program_version TEXT NOT NULL,"
      " data_files TEXT NOT NULL, length_ms BIGINT NOT NULL, started_at TEXT, hidden_reason TEXT,"
      " hidden_at TEXT);"
      "CREATE TABLE table_rows (ID_COLUMN, run_hash TEXT NOT NULL REFERENCES runs (hash),"
      " game INTEGER NOT NULL, name TEXT NOT NULL, points BIGINT NOT NULL, block_set INTEGER NOT NULL,"
      " zone INTEGER NOT NULL, lines INTEGER NOT NULL, blocks INTEGER NOT NULL, played_at TEXT NOT NULL,"
      " length_ms BIGINT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0, UNIQUE (run_hash, game));"
      "INSERT INTO runs VALUES ('OLD_HASH', ONE_BYTE, 1, '2026-01-01T00:00:00Z', 'blokzap', '1.0.0',"
      " '{}', 1000, NULL, NULL, NULL);"
      "INSERT INTO table_rows (run_hash, game, name, points, block_set, zone, lines, blocks, played_at,"
      " length_ms) VALUES ('OLD_HASH', 1, 'OLD', 500, 1, 1, 2, 30, '2026-01-01T00:00:00Z', 1000);";
  sql = std::regex_replace(sql, std::regex("OLD_HASH"), std::string(64, 'a'));
  sql = std::regex_replace(sql, std::regex("ID_COLUMN"),
                           postgres ? "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"
                                    : "id INTEGER PRIMARY KEY");
  sql = std::regex_replace(sql, std::regex("ONE_BYTE"), postgres ? "decode('00', 'hex')" : "X'00'");
  if (postgres) sql = std::regex_replace(sql, std::regex("BLOB"), "BYTEA");
  return sql;
}

TEST(ServerSchema, AVersionOneDatabaseIsUpgradedAndANewerOneRefused) {
  TempFolder folder;
  const std::string database = SharedDatabase(folder);
  const Ran made = RunSql(database, VersionOneSchema(OnPostgres()));
  ASSERT_EQ(made.exit_code, 0) << made.out;
  {
    FakeServer server({}, BLOKZAP_FAKE_VERIFIER, database);
    // The old run is there, and new ones go through the new jobs table.
    const json old = Body(Get(server.port(), "/api/runs/" + std::string(64, 'a')));
    ASSERT_EQ(old["rows"].size(), 1u) << old.dump();
    EXPECT_EQ(old["rows"][0]["name"], "OLD");
    EXPECT_EQ(Post(server.port(), "FAKE ok 1:NEW:900:1").status, 201);
    const json table = Body(Get(server.port(), "/api/table"));
    ASSERT_EQ(table["total"], 2);
    EXPECT_EQ(table["rows"][1]["name"], "OLD");
    EXPECT_EQ(table["rows"][1]["place"], 2);
  }
  EXPECT_EQ(RunSql(database, "SELECT version FROM schema_version").out, "2\n");

  // A later server's database: this one leaves it alone and says why, with
  // no password of the URL in its words.
  ASSERT_EQ(RunSql(database, "UPDATE schema_version SET version = 99").exit_code, 0);
  const std::string with_password = OnPostgres() ? database + "&password=hunter2" : database;
  const Ran refused = RunProgram({BLOKZAP_SERVER_PROGRAM, "--database", with_password, "--verifier",
                                  BLOKZAP_FAKE_VERIFIER, "--hide", std::string(64, 'a'), "x"},
                                 "", true);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.out.find("the database is of schema version 99, newer than this server's 2"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("hunter2"), std::string::npos) << refused.out;
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM table_rows WHERE hidden = 0").out, "2\n");
}

// Asks again at the job's address until it is no longer waiting.
Reply AskUntilDone(int port, const std::string& location) {
  Reply reply;
  WaitUntil([&] {
    reply = Get(port, location);
    return reply.status != 202;
  });
  return reply;
}

TEST(ServerJobs, AnAnswerNotReadyInTimeIsA202AndTheJobGivesItLater) {
  FakeServer server({"--answer-wait", "1", "--workers", "2"});
  struct Case {
    std::string run;
    int status;
  };
  for (const Case& c : {Case{"FAKE ok 1:LATE:10:1\nTAKES 2500\n", 200}, Case{"FAKE damaged\nTAKES 2500\n", 400}}) {
    const Reply first = Post(server.port(), c.run);
    ASSERT_EQ(first.status, 202) << first.body;
    const json pending = Body(first);
    const std::string location = "/api/jobs/" + pending["hash"].get<std::string>();
    // Relative: to /api/runs, and to the site.
    EXPECT_EQ(first.Header("location"), "jobs/" + pending["hash"].get<std::string>());
    EXPECT_EQ(pending["job"], location.substr(1));
    EXPECT_EQ(first.Header("retry-after"), "1");

    const Reply done = AskUntilDone(server.port(), location);
    EXPECT_EQ(done.status, c.status) << done.body;
    if (c.status == 200) EXPECT_EQ(Body(done)["rows"][0]["name"], "LATE");
    else EXPECT_EQ(Body(done)["kind"], "damaged");
  }
  EXPECT_EQ(Get(server.port(), "/api/jobs/" + std::string(64, 'b')).status, 404);
  EXPECT_EQ(Get(server.port(), "/api/jobs/../table").status, 404);
}

TEST(ServerJobs, AJobHeldByAKilledServerIsTakenByAnotherWhenItsLeaseRunsOut) {
  TempFolder folder;
  const std::string database = SharedDatabase(folder);
  const std::vector<std::string> args = {"--workers", "1", "--lease", "2"};
  FakeServer first(args, BLOKZAP_FAKE_VERIFIER, database);
  const std::string run = "FAKE ok 1:ORPHAN:70:1\nTAKES 4000\n";
  Reply cut_off;
  std::thread client([&] { cut_off = Post(first.port(), run); });
  // Killed while its worker verifies the run.
  ASSERT_TRUE(WaitUntil([&] { return RunSql(database, "SELECT state FROM jobs").out == "working\n"; }));
  first.process().Stop(SIGKILL);
  client.join();
  EXPECT_EQ(cut_off.status, 0);

  FakeServer second(args, BLOKZAP_FAKE_VERIFIER, database);
  const Reply sent_again = Post(second.port(), run);
  EXPECT_EQ(sent_again.status, 200) << sent_again.body;  // the job was there; not made anew
  EXPECT_EQ(Body(sent_again)["rows"][0]["name"], "ORPHAN");
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM runs").out, "1\n");
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM jobs").out, "0\n");
}

TEST(ServerJobs, AJobEveryServerLostIsGivenUpAndTriedAnewWhenSentAgain) {
  TempFolder folder;
  const std::string database = SharedDatabase(folder);
  const std::vector<std::string> args = {"--workers", "1", "--lease", "1"};
  const std::string run = "FAKE ok 1:AGAIN:40:1\nTAKES 2000\n";
  {
    FakeServer first(args, BLOKZAP_FAKE_VERIFIER, database);
    std::thread client([&] { Post(first.port(), run); });
    ASSERT_TRUE(WaitUntil([&] { return RunSql(database, "SELECT state FROM jobs").out == "working\n"; }));
    first.process().Stop(SIGKILL);
    client.join();
  }
  // As if two more servers had died holding it.
  RunSql(database, "UPDATE jobs SET tries = 3");
  const std::string hash = RunSql(database, "SELECT hash FROM jobs").out.substr(0, 64);

  FakeServer second(args, BLOKZAP_FAKE_VERIFIER, database);
  ASSERT_TRUE(WaitUntil([&] { return RunSql(database, "SELECT state FROM jobs").out == "refused\n"; }));
  const Reply given_up = Get(second.port(), "/api/jobs/" + hash);
  EXPECT_EQ(given_up.status, 500) << given_up.body;
  EXPECT_EQ(Body(given_up)["kind"], "server");

  const Reply sent_again = Post(second.port(), run);
  EXPECT_EQ(sent_again.status, 201) << sent_again.body;
  EXPECT_EQ(Body(sent_again)["rows"][0]["name"], "AGAIN");
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM jobs").out, "0\n");
}

}  // namespace
}  // namespace bz::server_test
