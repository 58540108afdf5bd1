// blokzap-server with the real verifier (the build's blokzap --verify
// --json): the golden recordings of tests/replays and runs written by
// blokzap-server-runs, sent as a player's client sends them. What the server
// stores and answers must be what the verifier says of the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "server_harness.h"

namespace bz::server_test {
namespace {

using nlohmann::json;

// data_dir goes to the server alone; VerifyJson keeps running in BLOKZAP_DATA_DIR, so a test can
// give the server other data files than the recordings were made with. The long --answer-wait
// keeps a slow verification from being answered with a 202 and a job address, which these tests
// don't follow.
std::vector<std::string> RealVerifierOptions(const std::string& data_dir = BLOKZAP_DATA_DIR) {
  std::vector<std::string> args = {"--verifier", BLOKZAP_GAME_PROGRAM, "--game-data", data_dir,
                                   "--rate", "0", "--answer-wait", "600"};
  // Each call makes a new database, so a test's counts and places start from an empty table. An
  // empty name means no PostgreSQL, and the option is left out.
  if (const std::string database = NewDatabase(); !database.empty())
    args.insert(args.end(), {"--database", database});
  // A sanitizer's reservations of address space overrun any memory limit.
  if (BLOKZAP_SANITIZED) args.insert(args.end(), {"--verify-memory", "0"});
  return args;
}

// What the build's verifier says of a recording.
json VerifyJson(const std::string& file) {
  // The data folder is the working directory here. The exit code is not looked at, because a
  // refused recording is a result too; output that is no JSON gives a discarded value instead of
  // an exception.
  const Ran ran = RunProgram({BLOKZAP_GAME_PROGRAM, "--verify", file, "--json"}, BLOKZAP_DATA_DIR);
  return json::parse(ran.out, nullptr, false);
}

std::string Golden(const std::string& name) {
  return std::string(BLOKZAP_SOURCE_DIR) + "/tests/replays/" + name + ".bzrec";
}

class RealVerifier : public ::testing::Test {
 protected:
  // A server and a home for each test, so no test sees the runs of another.
  void SetUp() override { server_ = std::make_unique<ServerProcess>(home_.path(), RealVerifierOptions()); }
  int port() const { return server_->port(); }
  TempFolder home_;
  // Declared after home_ and therefore destroyed before it: the server is gone when its folder is
  // removed.
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(RealVerifier, GoldenRecordRunBecomesTheRowsTheVerifierPrints) {
  const std::string file = Golden("record");
  const std::string bytes = ReadFile(file);
  const json verified = VerifyJson(file);
  ASSERT_EQ(verified["result"], "verified") << verified.dump();
  ASSERT_EQ(verified["records"].size(), 1u);

  const Reply stored = Post(port(), bytes);
  ASSERT_EQ(stored.status, 201) << stored.body;
  const json answer = Body(stored);
  ASSERT_EQ(answer["rows"].size(), verified["records"].size());
  for (size_t i = 0; i < answer["rows"].size(); ++i) {
    const json& row = answer["rows"][i];
    const json& record = verified["records"][i];
    // A record names its game only by number; set, zone, lines and blocks stand in the entry of
    // "games" with the same number.
    json game;
    for (const json& g : verified["games"])
      if (g["game"] == record["game"]) game = g;
    EXPECT_EQ(row["name"], record["name"]);
    EXPECT_EQ(row["points"], record["points"]);
    EXPECT_EQ(row["set"], game["set"]);
    EXPECT_EQ(row["zone"], game["zone"]);
    EXPECT_EQ(row["lines"], game["lines"]);
    EXPECT_EQ(row["blocks"], game["blocks"]);
    EXPECT_EQ(row["length_ms"], verified["length_ms"]);
    EXPECT_EQ(row["played_at"], verified["started_at"]);
    EXPECT_EQ(row["place"], 1);
  }
  // Sent again after a "network error": the same answer, stored once.
  const Reply again = Post(port(), bytes);
  // 201 is for a run newly stored, 200 for one that was there already.
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(Body(again), answer);
  const json table = Body(Get(port(), "/api/table"));
  EXPECT_EQ(table["total"], 1);
  EXPECT_EQ(table["rows"][0]["hash"], answer["hash"]);

  const std::string hash = answer["hash"];
  // The recording comes back byte for byte, so it can be verified again.
  EXPECT_EQ(Get(port(), "/api/runs/" + hash + "/recording").body, bytes);
  const json facts = Body(Get(port(), "/api/runs/" + hash));
  EXPECT_EQ(facts["data_files"], verified["data_files"]);
  EXPECT_EQ(facts["program_version"], verified["program_version"]);
}

TEST_F(RealVerifier, RunsThatProveNoRowAreRefusedAsTheVerifierSays) {
  const std::string record = ReadFile(Golden("record"));
  TempFolder work;
  struct Case {
    std::string name;
    std::string bytes;
    int status;
  };
  std::string flipped = record;
  // XOR with a value other than zero is sure to change the byte. What the verifier makes of the
  // damage depends on where it falls, so this case has no fixed status.
  flipped[flipped.size() * 2 / 3] = static_cast<char>(flipped[flipped.size() * 2 / 3] ^ 0x5a);
  const Case cases[] = {
      {"zone", ReadFile(Golden("zone")), 422},      // verified, but the table kept no new row
      {"editor", ReadFile(Golden("editor")), 400},  // the zone editor's run
      {"cut", record.substr(0, record.size() / 2), 400},
      {"flipped", flipped, 0},  // the verifier's kind says which
      {"foreign", "just some bytes, no recording", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = work.path() + "/" + c.name + ".bzrec";
    WriteFile(file, c.bytes);
    const json verified = VerifyJson(file);
    ASSERT_TRUE(verified.is_object());
    const Reply reply = Post(port(), c.bytes);
    const json body = Body(reply);
    // The verifier accepts such a run, but it brings no new row, which is the server's own reason
    // to refuse it. There is no "error" object to compare then, hence the continue.
    if (verified["result"] == "verified") {
      EXPECT_EQ(reply.status, 422);
      EXPECT_EQ(body["kind"], "no_record");
      continue;
    }
    const std::string kind = verified["error"]["kind"];
    // A status of 0 leaves the choice to the verifier's kind: "flipped" with kind "desync" expects
    // 422, with "other_data" 409, with any other kind 400.
    const int expected = c.status ? c.status : kind == "desync" ? 422 : kind == "other_data" ? 409 : 400;
    EXPECT_EQ(reply.status, expected) << reply.body;
    EXPECT_EQ(body["kind"], kind);
    EXPECT_EQ(body["error"], verified["error"]["message"]);
    if (kind == "desync") {
      EXPECT_EQ(body["at_ms"], verified["error"]["at_ms"]);
    }
  }
  EXPECT_EQ(Body(Get(port(), "/api/table"))["total"], 0);
}

TEST(RealVerifierData, ARunOfOtherDataFilesIsAConflict) {
  TempFolder home;
  const std::string data = home.path() + "/data";
  // A copy, because the palette is changed below and the build's own data must stay as it is for
  // the other tests.
  std::filesystem::copy(BLOKZAP_DATA_DIR, data);
  std::string palette = ReadFile(data + "/BLOKZAP.PAL");
  // One bit of the last byte: the file keeps its size, so only its content can give the difference
  // away.
  palette[palette.size() - 1] = static_cast<char>(palette[palette.size() - 1] ^ 1);
  WriteFile(data + "/BLOKZAP.PAL", palette);
  ServerProcess server(home.path(), RealVerifierOptions(data));
  const Reply reply = Post(server.port(), ReadFile(Golden("record")));
  EXPECT_EQ(reply.status, 409) << reply.body;
  EXPECT_EQ(Body(reply)["kind"], "other_data");
}

TEST_F(RealVerifier, ATypedNameWithMarkupIsKeptAsTextAndDistinctRunsGetTheirPlaces) {
  TempFolder runs;
  ASSERT_EQ(RunProgram({BLOKZAP_SERVER_RUNS, runs.path(), "1", "<script>"}).exit_code, 0);
  const Reply markup = Post(port(), ReadFile(runs.path() + "/run-0001.bzrec"));
  ASSERT_EQ(markup.status, 201) << markup.body;
  EXPECT_EQ(Body(markup)["rows"][0]["name"], "<SCRIPT>");  // the game types capitals
  EXPECT_EQ(markup.Header("content-type"), "application/json");

  TempFolder more;
  // Four runs from one call are distinct recordings, so each must be answered with 201, not with
  // the 200 of a repeated one.
  ASSERT_EQ(RunProgram({BLOKZAP_SERVER_RUNS, more.path(), "4", "P"}).exit_code, 0);
  for (int i = 1; i <= 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/run-%04d.bzrec", i);
    EXPECT_EQ(Post(port(), ReadFile(more.path() + name)).status, 201) << name;
  }
  const json table = Body(Get(port(), "/api/table"));
  // The one with markup and these four.
  ASSERT_EQ(table["total"], 5);
  // Starts at the largest value so that the first row passes; after it points may stay equal or
  // fall, but not rise.
  int64_t last = INT64_MAX;
  for (const json& row : table["rows"]) {
    EXPECT_LE(row["points"].get<int64_t>(), last);
    last = row["points"];
  }
}

}  // namespace
}  // namespace bz::server_test
