// Two servers on one PostgreSQL database under the load of twenty clients:
// one server is killed halfway and started again, the database is
// restarted later on, and the clients send again whatever got no answer
// (to the other server, as a proxy would). At the end every run is stored
// exactly once and the table is what the game's verifier says of each run
// alone. And one server across restarts of the database. Only on
// PostgreSQL (the suite's postgres.ServerCluster).
//
// $BLOKZAP_CLUSTER_RUNS sets the number of runs (default 200, 100 under
// the sanitizers; bench/server_bench.py --cluster --runs 1000 runs it so).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <tuple>

#include "server_harness.h"

namespace bz::server_test {
namespace {

using nlohmann::json;
using TableRow = std::tuple<std::string, int64_t, int, int, int, int>;  // name, points, set, zone, lines, blocks

// The rows the verifier alone finds in a recording.
std::vector<TableRow> VerifierRows(const std::string& file) {
  const Ran ran = RunProgram({BLOKZAP_GAME_PROGRAM, "--verify", file, "--json"}, BLOKZAP_DATA_DIR);
  const json out = json::parse(ran.out, nullptr, false);
  std::vector<TableRow> rows;
  for (const json& record : out.value("records", json::array())) {
    for (const json& game : out["games"]) {
      if (game["game"] != record["game"]) continue;
      rows.emplace_back(record["name"], record["points"], game["set"], game["zone"], game["lines"],
                        game["blocks"]);
    }
  }
  return rows;
}

TEST(ServerCluster, TwoServersOneKilledAndTheDatabaseRestartedUnderLoadStoreEveryRunOnce) {
  ASSERT_TRUE(OnPostgres()) << "needs a throwaway PostgreSQL in $BLOKZAP_TEST_POSTGRES_DIR "
                               "(the suite's postgres_start makes it)";
  const char* count_text = std::getenv("BLOKZAP_CLUSTER_RUNS");
  // Fewer under the sanitizers, whose verifier is several times slower.
  const int n = count_text ? std::atoi(count_text) : BLOKZAP_SANITIZED ? 100 : 200;
  ASSERT_GE(n, 4);
  TempFolder runs_dir;
  ASSERT_EQ(RunProgram({BLOKZAP_SERVER_RUNS, runs_dir.path(), std::to_string(n)}).exit_code, 0);
  std::vector<std::string> files, recordings;
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/run-%04d.bzrec", i);
    files.push_back(runs_dir.path() + name);
    recordings.push_back(ReadFile(files.back()));
  }

  const std::string database = NewDatabase();
  std::vector<std::string> args = {"--game-data", BLOKZAP_DATA_DIR, "--rate", "0", "--workers", "2",
                                   "--lease", "3", "--queue", "1000"};
  if (BLOKZAP_SANITIZED) args.insert(args.end(), {"--verify-memory", "0"});
  std::array<std::unique_ptr<FakeServer>, 2> servers;
  std::array<std::atomic<int>, 2> ports;
  for (int s = 0; s < 2; ++s) {
    servers[s] = std::make_unique<FakeServer>(args, BLOKZAP_GAME_PROGRAM, database);
    ports[s] = servers[s]->port();
  }

  // Twenty clients take the runs in turn; each sends again, to the other
  // server, what got no answer or a busy one.
  std::atomic<int> next{0};
  std::atomic<int> acknowledged{0};
  std::atomic<int> resent{0};
  std::vector<int> statuses(static_cast<size_t>(n), 0);
  std::vector<std::string> hashes(static_cast<size_t>(n));
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int c = 0; c < 20; ++c) {
    clients.emplace_back([&] {
      for (int i; (i = next++) < n;) {
        int target = i % 2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
          const Reply reply = Post(ports[target].load(), recordings[i]);
          if (reply.status == 200 || reply.status == 201) {
            statuses[i] = reply.status;
            hashes[i] = json::parse(reply.body, nullptr, false).value("hash", "");
            ++acknowledged;
            break;
          }
          if ((reply.status != 0 && reply.status != 503) || std::chrono::steady_clock::now() > deadline) {
            std::lock_guard<std::mutex> lock(failures_mutex);
            failures.push_back("run " + std::to_string(i + 1) + ": " + std::to_string(reply.status) + " " +
                               reply.body);
            break;
          }
          ++resent;
          target ^= 1;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  // Halfway, one server is killed and started again; at three quarters the
  // database restarts.
  EXPECT_TRUE(WaitUntil([&] { return acknowledged >= n / 2 || next >= n; }));
  servers[0]->process().Stop(SIGKILL);
  servers[0]->Start();
  ports[0] = servers[0]->port();
  EXPECT_TRUE(WaitUntil([&] { return acknowledged >= 3 * n / 4 || next >= n; }));
  std::string restart_failed;
  try {
    RestartPostgres();
  } catch (const std::exception& e) {
    restart_failed = e.what();
  }
  for (std::thread& t : clients) t.join();
  ASSERT_EQ(restart_failed, "");
  EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed, the first: " << failures.front();
  std::printf("%d runs, %d sent again after no answer or a busy one\n", n, resent.load());

  // Each stored once, none lost, no job left.
  EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()).size(), static_cast<size_t>(n));
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM runs").out, std::to_string(n) + "\n");
  EXPECT_EQ(RunSql(database, "SELECT COUNT(*) FROM jobs").out, "0\n");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 0);

  // The table is what the verifier finds in each run alone.
  std::vector<TableRow> expected;
  for (const std::string& file : files) {
    const std::vector<TableRow> rows = VerifierRows(file);
    expected.insert(expected.end(), rows.begin(), rows.end());
  }
  std::vector<TableRow> stored;
  for (int offset = 0; offset < static_cast<int>(expected.size()) + 1000; offset += 1000) {
    const json page = json::parse(
        Get(ports[1], "/api/table?limit=1000&offset=" + std::to_string(offset)).body, nullptr, false);
    for (const json& row : page["rows"])
      stored.emplace_back(row["name"], row["points"], row["set"], row["zone"], row["lines"], row["blocks"]);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(expected.size(), static_cast<size_t>(n));  // one new row in each
  EXPECT_TRUE(stored == expected) << stored.size() << " rows stored, " << expected.size() << " expected";
}

TEST(ServerCluster, AServerGoesOnAcrossARestartOfPostgreSQL) {
  ASSERT_TRUE(OnPostgres()) << "needs a throwaway PostgreSQL in $BLOKZAP_TEST_POSTGRES_DIR";
  FakeServer server({"--workers", "1"});
  ASSERT_EQ(Post(server.port(), "FAKE ok 1:BEFORE:10:1").status, 201);
  // Restarted while a run is being verified, and again between two runs: the
  // pooled connections are gone each time.
  Reply during;
  std::thread client([&] { during = Post(server.port(), "FAKE ok 1:DURING:20:1\nTAKES 1500\n"); });
  ASSERT_TRUE(WaitUntil([&] { return RunSql(server.db(), "SELECT state FROM jobs").out == "working\n"; }));
  RestartPostgres();
  client.join();
  EXPECT_EQ(during.status, 201) << during.body;
  RestartPostgres();
  EXPECT_EQ(Post(server.port(), "FAKE ok 1:AFTER:30:1").status, 201);
  EXPECT_EQ(json::parse(Get(server.port(), "/api/table").body)["total"], 3);
}

}  // namespace
}  // namespace bz::server_test
