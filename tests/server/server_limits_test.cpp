// blokzap-server on a loopback port with a stand-in verifier (fake_verifier)
// that behaves as each recording tells it: every answer of the API, the
// verifier's limits, and what the server does with bad clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <thread>

#include "server_harness.h"

namespace bz::server_test {
namespace {

using nlohmann::json;
namespace asio = boost::asio;


// Asks the server for its row count, over all sets or in one. A reply without a total gives -1, so
// it can't pass for an empty table where a test expects 0.
int64_t Total(int port, const std::string& set = "all") {
  const Reply table = Get(port, "/api/table?set=" + set);
  return Body(table).value("total", int64_t{-1});
}

TEST(ServerAnswers, EachRefusalHasItsStatusAndReasonAndStoresNothing) {
  // The clock's limit well above the processor's: on a busy machine a second
  // of processor time takes several on the clock.
  FakeServer server({"--verify-seconds", "1", "--verify-wall", "15", "--verify-memory", "64",
                     "--workers", "2"});
  // A verifier that sleeps meets the clock's limit, on a server of its own
  // whose limit is short: it would wait out the other's 15 s.
  FakeServer short_wall({"--verify-seconds", "1", "--verify-wall", "2", "--workers", "2"});
  struct Case {
    std::string recording;
    int status;
    std::string kind;
    std::string says;  // a part of the error's line
    FakeServer* on = nullptr;
  };
  const Case cases[] = {
      {"FAKE desync 2500", 422, "desync", "did not ask for then"},
      {"FAKE damaged", 400, "damaged", "damaged"},
      {"FAKE editor", 400, "other_program", "blokzap-editor"},
      {"FAKE other_data", 409, "other_data", "other data files"},
      {"FAKE none", 422, "no_record", "no game"},
      {"not a recording at all", 400, "not_a_recording", "not a recording"},
      {"FAKE crash", 422, "verifier_crash", "SIGSEGV"},
      {"FAKE memory", 422, "verifier_crash", "64 MiB"},
      {"FAKE spin", 422, "verifier_cpu", "processor time"},
      {"FAKE hang", 422, "verifier_time", "longer than", &short_wall},
      {"FAKE garbage", 422, "verifier_output", "could not be read"},
      {"FAKE flood", 422, "verifier_output", "more than"},
      {"FAKE write", 422, "verifier_wrote", "write a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    const FakeServer& at = c.on ? *c.on : server;
    const Reply reply = Post(at.port(), c.recording);
    EXPECT_EQ(reply.status, c.status);
    const json body = Body(reply);
    ASSERT_TRUE(body.is_object()) << reply.body;
    EXPECT_EQ(body.value("kind", ""), c.kind);
    EXPECT_NE(body.value("error", "").find(c.says), std::string::npos) << reply.body;
    if (c.kind == "desync") {
      EXPECT_EQ(body.value("at_ms", 0), 2500);
    }
    EXPECT_EQ(Get(at.port(), "/api/runs/" + std::string(64, '0')).status, 404);
  }
  EXPECT_EQ(Total(server.port()), 0);
  EXPECT_EQ(Total(short_wall.port()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(short_wall.home() + "/verify"));
  // The verifier that tried to write left nothing but, at most, an empty file.
  const std::string written = server.data_dir() + "/written-by-verifier";
  if (std::filesystem::exists(written)) {
    EXPECT_EQ(std::filesystem::file_size(written), 0u);
  }
  // Nothing of any verification is left beside the database.
  EXPECT_TRUE(std::filesystem::is_empty(server.home() + "/verify"));
  // And the server is still there.
  EXPECT_EQ(Get(server.port(), "/api/info").status, 200);
}

// The same bytes are posted twice. The first post stores the run (201), the second finds it (200)
// and must give the same json, so a client may repeat a post whose answer it lost.
TEST(ServerAnswers, AProvedRunIsStoredOnceAndAnsweredAgainTheSame) {
  FakeServer server;
  // One run with two results. The first group comes back as name ANNA, 5000 points, set 2; the
  // second as set 1. The newline belongs to the recording and must come back with it.
  const std::string run = "FAKE ok 1:ANNA:5000:2 3:ANNA:700:1\n";
  const Reply first = Post(server.port(), run);
  ASSERT_EQ(first.status, 201) << first.body;
  const json answer = Body(first);
  // The rows are read below through a const json, where an index past the end is undefined, so
  // their number is asserted first.
  ASSERT_EQ(answer["rows"].size(), 2u);
  EXPECT_EQ(answer["rows"][0]["name"], "ANNA");
  EXPECT_EQ(answer["rows"][0]["points"], 5000);
  EXPECT_EQ(answer["rows"][0]["set"], 2);
  EXPECT_EQ(answer["rows"][0]["place"], 1);
  EXPECT_EQ(answer["rows"][1]["set"], 1);
  EXPECT_EQ(answer["rows"][0]["length_ms"], 61000);
  for (const char* field : {"zone", "lines", "blocks", "played_at"})
    EXPECT_TRUE(answer["rows"][0].contains(field)) << field;

  const Reply again = Post(server.port(), run);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(Body(again), answer);
  // The count is of rows, not runs: one run gave two rows, and posting it again added none. One of
  // the two is in set 2.
  EXPECT_EQ(Total(server.port()), 2);
  EXPECT_EQ(Total(server.port(), "2"), 1);

  // The hash from the answer is the run's key: it addresses the facts and the recording, and names
  // the downloaded file.
  const std::string hash = answer["hash"];
  const Reply recording = Get(server.port(), "/api/runs/" + hash + "/recording");
  EXPECT_EQ(recording.status, 200);
  EXPECT_EQ(recording.body, run);
  EXPECT_EQ(recording.Header("content-type"), "application/octet-stream");
  EXPECT_NE(recording.Header("content-disposition").find(hash + ".bzrec"), std::string::npos);
  const json facts = Body(Get(server.port(), "/api/runs/" + hash));
  EXPECT_EQ(facts["program_version"], "1.0.0");
  EXPECT_EQ(facts["data_files"]["BLOKZAP.PAL"], "00ff");
  EXPECT_FALSE(facts["received_at"].get<std::string>().empty());
  EXPECT_EQ(facts["rows"].size(), 2u);
}

TEST(ServerAnswers, ANameIsKeptExactlyAndShownOnlyAsEscapedJson) {
  FakeServer server;
  // The quotes must be escaped inside a json string, while the angle brackets need not be. The
  // name has no colon, as that separates the fields of the run.
  const std::string name = "<script>alert(\"x\")</script>";
  std::string typed = name;
  const Reply reply = Post(server.port(), "FAKE ok 1:" + typed + ":900:1\n");
  ASSERT_EQ(reply.status, 201) << reply.body;
  EXPECT_EQ(reply.Header("content-type"), "application/json");
  // The brackets may stand in the body as they are, so the content type and nosniff are what keep
  // a browser from showing the answer as a page.
  EXPECT_EQ(reply.Header("x-content-type-options"), "nosniff");
  const Reply table = Get(server.port(), "/api/table");
  EXPECT_EQ(Body(table)["rows"][0]["name"], name);
  // Looks at the raw bytes, not the parsed json: each quote of the name must have a backslash
  // before it.
  EXPECT_NE(table.body.find("\\\"x\\\""), std::string::npos) << table.body;
}

TEST(ServerAnswers, TheTableIsBestFirstWithSharedPlacesAndPages) {
  FakeServer server;
  // Two pairs of equal points, 900 and 300, spread over different sets, so that places are shared
  // across sets in the full table.
  const std::vector<std::pair<std::string, int>> runs = {
      {"FAKE ok 1:AL:300:1", 201}, {"FAKE ok 1:BO:900:1", 201}, {"FAKE ok 1:CY:300:2", 201},
      {"FAKE ok 1:DI:100:1", 201}, {"FAKE ok 1:EV:900:3", 201}};
  for (const auto& [run, status] : runs) ASSERT_EQ(Post(server.port(), run).status, status);
  const json all = Body(Get(server.port(), "/api/table?set=all"));
  std::vector<std::pair<std::string, int>> seen;
  for (const json& row : all["rows"]) seen.emplace_back(row["name"], row["place"]);
  // Equal points share a place and the next place skips as many: two at 900 are both 1, two at 300
  // are both 3, and 100 is 5.
  const std::vector<std::pair<std::string, int>> expected = {
      {"BO", 1}, {"EV", 1}, {"AL", 3}, {"CY", 3}, {"DI", 5}};
  EXPECT_EQ(seen, expected);
  // Set 1 holds BO 900, AL 300 and DI 100. Offset 1 skips BO, so the page is AL and DI. Places
  // count within the set, not the page: AL is 2 here but 3 in the full table. The total stays 3
  // whatever the limit.
  const json set1 = Body(Get(server.port(), "/api/table?set=1&limit=2&offset=1"));
  EXPECT_EQ(set1["set"], "1");
  EXPECT_EQ(set1["total"], 3);
  ASSERT_EQ(set1["rows"].size(), 2u);
  EXPECT_EQ(set1["rows"][0]["name"], "AL");
  EXPECT_EQ(set1["rows"][0]["place"], 2);
  EXPECT_EQ(set1["rows"][1]["place"], 3);
  // A value out of range or not a number is refused, not rounded to the nearest allowed one or
  // ignored.
  for (const char* bad : {"/api/table?set=4", "/api/table?limit=0", "/api/table?limit=x",
                          "/api/table?offset=-1"})
    EXPECT_EQ(Get(server.port(), bad).status, 400) << bad;
  EXPECT_EQ(Get(server.port(), "/api/runs/xyz").status, 404);
  EXPECT_EQ(Get(server.port(), "/api/nothing").status, 404);
  // A known path with a method it doesn't take is 405, unlike the unknown path above, which is
  // 404.
  EXPECT_EQ(Request(server.port(), "DELETE", "/api/runs").status, 405);
  EXPECT_EQ(Post(server.port(), "").status, 400);
}

// The administration commands run as separate processes on the database of a running server, and
// its next answers must already show what they changed.
TEST(ServerAdmin, HideKeepsARunOutOfTheTableAndReverifyHidesWhatNoLongerAgrees) {
  FakeServer server;
  // The points matter: 301 is odd and the other two are even, and the second verifier below
  // rejects odd points.
  const json odd = Body(Post(server.port(), "FAKE ok 1:ODD:301:1"));
  const json even = Body(Post(server.port(), "FAKE ok 1:EVEN:200:1"));
  const json gone = Body(Post(server.port(), "FAKE ok 1:GONE:500:1"));
  ASSERT_EQ(Total(server.port()), 3);

  const std::string program = BLOKZAP_SERVER_PROGRAM;
  const std::string database = server.db();
  const Ran hide = RunProgram({program, "--database", database, "--verifier", BLOKZAP_FAKE_VERIFIER,
                               "--game-data", server.data_dir(), "--hide", gone["hash"], "cheated"});
  EXPECT_EQ(hide.exit_code, 0) << hide.out;
  EXPECT_EQ(Total(server.port()), 2);
  // A hidden run can still be looked up by its hash. It gives the reason it was hidden, and its
  // rows have a null place.
  const json facts = Body(Get(server.port(), "/api/runs/" + gone["hash"].get<std::string>()));
  EXPECT_EQ(facts["hidden"], "cheated");
  EXPECT_TRUE(facts["rows"][0]["place"].is_null());
  // Places count only the rows shown: EVEN moves up.
  EXPECT_EQ(Body(Get(server.port(), "/api/table"))["rows"][1]["place"], 2);
  // A hash of the right form that no run has: exit code 1. A malformed one counts as a usage error
  // instead, with exit code 2.
  EXPECT_EQ(RunProgram({program, "--database", database, "--verifier", BLOKZAP_FAKE_VERIFIER,
                        "--game-data", server.data_dir(), "--hide", std::string(64, 'a'), "x"})
                .exit_code,
            1);

  // A new verifier that finds odd points out of step.
  const std::string disagrees = server.home() + "/verifier-disagrees";
  // The copy is the same program; only the path it is run under differs from the verifier that
  // accepted the runs.
  std::filesystem::copy_file(BLOKZAP_FAKE_VERIFIER, disagrees);
  const Ran reverify = RunProgram({program, "--database", database, "--verifier", disagrees,
                                   "--game-data", server.data_dir(), "--reverify"});
  EXPECT_EQ(reverify.exit_code, 0) << reverify.out;
  EXPECT_NE(reverify.out.find(odd["hash"].get<std::string>()), std::string::npos) << reverify.out;
  EXPECT_EQ(reverify.out.find(even["hash"].get<std::string>()), std::string::npos) << reverify.out;
  // All three are counted, so the hidden run is verified again too. Its 500 points are even and
  // agree, which leaves ODD as the one that doesn't.
  EXPECT_NE(reverify.out.find("3 runs verified again, 1 no longer agree"), std::string::npos)
      << reverify.out;
  const json table = Body(Get(server.port(), "/api/table"));
  // GONE agreed with the new verifier and still stays hidden, and ODD is now hidden as well, so
  // EVEN is left alone.
  ASSERT_EQ(table["total"], 1);
  EXPECT_EQ(table["rows"][0]["name"], "EVEN");
}

// A raw connection for the tests of bad clients.
class RawClient {
 public:
  // Connects at once and throws if it can't, so a test never goes on with a dead client. Requests
  // are then written as plain bytes, which lets a test stop in the middle of one.
  explicit RawClient(int port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    timeval patience{60, 0};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  }
  // False once the server has closed the connection.
  bool Send(const std::string& bytes) {
    boost::system::error_code ec;
    // Writes the whole string or fails. Success means the system took the bytes, not that the
    // server read them: a write just after the server closed can still succeed.
    asio::write(socket_, asio::buffer(bytes), ec);
    return !ec;
  }
  // Everything the server sends until it closes.
  std::string ReadToEnd() {
    std::string all;
    char buffer[4096];
    for (;;) {
      boost::system::error_code ec;
      const size_t n = socket_.read_some(asio::buffer(buffer), ec);
      // Appends before looking at the error, so bytes that came before the end are kept. The end
      // of the stream is reported as an error too, so a normal close and a reset both end the loop
      // here.
      all.append(buffer, n);
      if (ec) return all;
    }
  }
  void Close() { socket_.close(); }

 private:
  // Must stay declared before the socket, which is built on it and has to be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

// Sends a body far larger than the server accepts, first in chunks with no length announced, then
// with the length in the header, and measures how far the server's peak memory rises.
TEST(ServerLimits, AHugeChunkedBodyIsRefusedEarlyAndTheServerStaysSmall) {
  FakeServer server;
  // The server's peak so far, after a request of each kind.
  ASSERT_EQ(Post(server.port(), "FAKE ok 1:WARM:10:1").status, 201);
  const long before = server.process().PeakKiB();
  ASSERT_GT(before, 0);

  RawClient client(server.port());
  ASSERT_TRUE(client.Send("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n"));
  const std::string chunk_data(1 << 20, 'z');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk_data.size());
  const std::string chunk = size_line + chunk_data + "\r\n";
  size_t sent = 0;
  // 300 MiB, or 314572800 bytes. The closing chunk of size zero is never sent, so the server can't
  // wait for the body to end before it refuses.
  const size_t goal = size_t{300} << 20;
  while (sent < goal && client.Send(chunk)) sent += chunk_data.size();
  // Counts what the system accepted, including bytes still in socket buffers, so the bound must
  // leave room above the server's own cap.
  EXPECT_LT(sent, size_t{64} << 20) << "the server read on past its cap";
  std::printf("300 MB chunked: refused after %zu MiB sent\n", sent >> 20);
  const std::string answer = client.ReadToEnd();
  // The answer may be lost: closing a connection with unread data resets it, and the client can
  // then miss the 413. An empty answer therefore passes, but any other must start with that
  // status.
  if (!answer.empty()) {
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
  }
  const long after = server.process().PeakKiB();
  // Far below the 300 MB sent either way; under the sanitizers every block
  // is padded and freed ones are kept a while (ASan's quarantine).
  const long allowed_kib = BLOKZAP_SANITIZED ? 48 * 1024 : 16 * 1024;
  EXPECT_LT(after - before, allowed_kib) << "peak " << before << " KiB before, " << after << " after";
  std::printf("the server's peak memory: %ld KiB before, %ld KiB after\n", before, after);

  // A body announced too large is refused from its header.
  RawClient announced(server.port());
  // The same 300 MiB, but no byte of the body follows, so the 413 can come from the announced
  // length alone.
  announced.Send("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 314572800\r\n\r\n");
  EXPECT_EQ(announced.ReadToEnd().rfind("HTTP/1.1 413", 0), 0u);
  EXPECT_EQ(Total(server.port()), 1);
}

TEST(ServerLimits, SlowAndCutOffClientsAreDroppedAndLeaveNothing) {
  FakeServer server({"--header-timeout", "2", "--body-timeout", "3"});
  // A byte a second: the header's deadline ends it long before its end.
  const std::string request = "GET /api/info HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(40, 'p') +
                              "\r\n\r\n";
  RawClient slow(server.port());
  // The request is 88 bytes, so at this pace it would take about 88 seconds against a header
  // deadline of 2.
  size_t sent = 0;
  for (char c : request) {
    // The client's own pace; a write fails soon after the server closed.
    if (!slow.Send(std::string(1, c))) break;
    // Counts just the bytes that were taken, so sent equals the request's size only if the whole
    // request went through.
    ++sent;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_LT(sent, request.size()) << "a client sending a byte a second was never cut off";

  // A body cut off in the middle: nothing is verified or stored.
  RawClient cut(server.port());
  // The 19 bytes sent would be a complete run by themselves. If the server took the part for the
  // whole, the run would show up in the total below.
  cut.Send("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nFAKE ok 1:CUT:100:1");
  cut.Close();
  // A body that stops coming: cut off at the body's deadline.
  RawClient stalled(server.port());
  stalled.Send("POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nFAKE ok 1:STALL:100:1");
  // Returns once the server gives up on the body. Whether it says anything first is left open; it
  // must not be a 201.
  const std::string said = stalled.ReadToEnd();
  EXPECT_EQ(said.find("201"), std::string::npos) << said;
  EXPECT_EQ(Total(server.port()), 0);
  EXPECT_EQ(Get(server.port(), "/api/info").status, 200);
}

// Each block starts a server of its own, because the options differ and the counts of one must not
// carry over to the next.
TEST(ServerLimits, RateQueueAndConnectionsHaveTheirBounds) {
  {
    FakeServer server({"--rate", "3"});
    // Different names make different runs, so each is stored with 201; the same run again would
    // answer 200.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(Post(server.port(), "FAKE ok 1:R" + std::to_string(i) + ":10:1").status, 201);
    const Reply limited = Post(server.port(), "FAKE ok 1:R9:10:1");
    EXPECT_EQ(limited.status, 429);
    EXPECT_GE(std::stoi(limited.Header("retry-after")), 1);
    EXPECT_EQ(Get(server.port(), "/api/table").status, 200);  // reading is not limited
    // A client's own X-Real-IP changes nothing.
    EXPECT_EQ(Request(server.port(), "POST", "/api/runs", "FAKE ok 1:R8:10:1", "application/octet-stream",
                      {{"X-Real-IP", "10.0.0.9"}, {"X-Forwarded-For", "10.0.0.9"}})
                  .status,
              429);
  }
  {
    // Behind a trusted proxy: each client it names has its own count.
    FakeServer server({"--rate", "2", "--trust-proxy", "127.0.0.1"});
    // These requests all come from the loopback address, so the headers passed here are all that
    // tells one client from another.
    auto send = [&](const std::string& run, const std::map<std::string, std::string>& client) {
      return Request(server.port(), "POST", "/api/runs", run, "application/octet-stream", client).status;
    };
    const std::map<std::string, std::string> anna = {{"X-Real-IP", "192.0.2.1"}};
    const std::map<std::string, std::string> bob = {{"X-Forwarded-For", "198.51.100.7, 192.0.2.2"}};
    EXPECT_EQ(send("FAKE ok 1:A1:10:1", anna), 201);
    EXPECT_EQ(send("FAKE ok 1:A2:10:1", anna), 201);
    EXPECT_EQ(send("FAKE ok 1:A3:10:1", anna), 429);
    EXPECT_EQ(send("FAKE ok 1:B1:10:1", bob), 201);  // the last address, the one the proxy saw
    EXPECT_EQ(send("FAKE ok 1:B2:10:1", {{"X-Forwarded-For", "192.0.2.2"}}), 201);
    EXPECT_EQ(send("FAKE ok 1:B3:10:1", bob), 429);
    // No valid address named: the proxy's own.
    EXPECT_EQ(send("FAKE ok 1:P1:10:1", {{"X-Real-IP", "not an address"}}), 201);
  }
  {
    // One worker, one place in the queue: of three runs sent at once (each a
    // hang, cut off after 6 s on the clock), one finds it full. On a busy
    // machine one may come only after another ended: then three more.
    FakeServer server({"--workers", "1", "--queue", "1", "--verify-seconds", "2"});
    Reply full;
    for (int round = 0; round < 5 && full.status != 503; ++round) {
      // Sized before the threads start: each writes its own element, and they are read after the
      // joins, so no lock is needed.
      std::vector<Reply> replies(3);
      std::vector<std::thread> clients;
      for (int i = 0; i < 3; ++i) {
        clients.emplace_back([&, i] {
          // The round and number make every recording different, so none of the three can be
          // answered as a repeat of another.
          replies[i] = Post(server.port(), "FAKE hang " + std::to_string(round) + "." + std::to_string(i));
        });
      }
      for (std::thread& t : clients) t.join();
      for (const Reply& r : replies) {
        if (r.status == 503) full = r;
      }
    }
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.Header("retry-after"), "2");
  }
  {
    FakeServer server({"--max-connections", "2"});
    RawClient a(server.port());
    RawClient b(server.port());
    // Both are open once the server has answered on them.
    a.Send("GET /api/info HTTP/1.1\r\nHost: x\r\n\r\n");
    // HTTP/1.1 keeps a connection open unless told otherwise, so both clients go on holding their
    // places after their answers.
    b.Send("GET /api/info HTTP/1.1\r\nHost: x\r\n\r\n");
    RawClient c(server.port());
    c.Send("GET /api/info HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string refused = c.ReadToEnd();
    EXPECT_TRUE(refused.empty() || refused.rfind("HTTP/1.1 503", 0) == 0) << refused;
    a.Close();
    b.Close();
    // Closed ones make room again.
    Reply later;
    // The server notices the closed connections in its own time, so a refusal at first is allowed
    // and the request is repeated.
    for (int tries = 0; tries < 100 && later.status != 200; ++tries) later = Get(server.port(), "/api/info");
    EXPECT_EQ(later.status, 200);
  }
}

TEST(ServerSite, FilesAreServedWithTheirTypesAndOnlyFromInside) {
  FakeServer server;
  std::filesystem::create_directories(server.site_dir() + "/sub");
  WriteFile(server.site_dir() + "/index.html", "<p>the game</p>");
  // The length is given because the text starts with a zero byte; without it the string would be
  // empty.
  WriteFile(server.site_dir() + "/blokzap.wasm", std::string("\0asm", 4));
  WriteFile(server.site_dir() + "/sub/a b.js", "1;");
  WriteFile(server.site_dir() + "/.hidden", "secret");
  WriteFile(server.home() + "/outside.txt", "secret");
  // The link lies inside the site but leads out of it, so a check of the requested path alone
  // would let it through.
  std::filesystem::create_symlink(server.home() + "/outside.txt", server.site_dir() + "/link.txt");

  const Reply index = Get(server.port(), "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<p>the game</p>");
  EXPECT_EQ(index.Header("content-type"), "text/html; charset=utf-8");
  const Reply wasm = Get(server.port(), "/blokzap.wasm");
  EXPECT_EQ(wasm.Header("content-type"), "application/wasm");
  EXPECT_EQ(wasm.body.size(), 4u);
  EXPECT_EQ(Get(server.port(), "/sub/a%20b.js").status, 200);
  const Reply head = Request(server.port(), "HEAD", "/index.html");
  EXPECT_EQ(head.status, 200);
  // HEAD gives the length of the body it leaves out: the page is 15 bytes.
  EXPECT_EQ(head.Header("content-length"), "15");
  // %2e is a dot and %2f a slash, so the path has to be judged after decoding. The list also has a
  // folder without an index, a name with a zero byte and a path with a doubled slash.
  for (const char* bad : {"/.hidden", "/link.txt", "/../outside.txt", "/%2e%2e/outside.txt",
                          "/sub/..%2f..%2foutside.txt", "/sub/", "/nothing.html", "/index.html%00",
                          "//etc/passwd"}) {
    const Reply reply = Get(server.port(), bad);
    EXPECT_EQ(reply.status, 404) << bad;
    EXPECT_EQ(reply.body.find("secret"), std::string::npos) << bad;
  }
  EXPECT_EQ(Request(server.port(), "POST", "/index.html", "x").status, 405);
}

}  // namespace
}  // namespace bz::server_test

namespace bz::server_test {
namespace {

TEST(ServerStore, TwentyClientsAtOnceEachRunStoredOnceNoneLostPlacesRight) {
  // All 40 posts come from one address, so the rate limit has to be off; 0 does that.
  FakeServer server({"--rate", "0", "--workers", "2"});
  constexpr int kClients = 20;
  // The text depends on i alone, so two clients build the same bytes for the same run. For i = 8
  // it is P8 with 100 points in set 3.
  auto run_of = [](int i) {
    // Points with ties, so that places are shared.
    return "FAKE ok 1:P" + std::to_string(i) + ":" + std::to_string(100 * (i % 7)) + ":" +
           std::to_string(1 + i % 3) + "\n";
  };
  // Each client sends its own run and its neighbour's, at once.
  std::vector<Reply> own(kClients), neighbour(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value because the loop goes on changing it; the rest may be by reference,
    // as the threads are joined before it goes out of scope.
    clients.emplace_back([&, i] {
      own[i] = Post(server.port(), run_of(i));
      neighbour[i] = Post(server.port(), run_of((i + 1) % kClients));
    });
  }
  for (std::thread& t : clients) t.join();
  std::map<int, int> statuses;
  for (int i = 0; i < kClients; ++i) {
    statuses[own[i].status]++;
    statuses[neighbour[i].status]++;
    // Whoever came second got the first one's run.
    EXPECT_EQ(Body(own[i])["hash"], Body(neighbour[(i + kClients - 1) % kClients])["hash"]);
  }
  // Every run is posted twice, by its own client and by the one before it (client 19 for run 0).
  // Whichever comes first, one post must store it and the other find it, so 20 of each.
  EXPECT_EQ(statuses[201], kClients);
  EXPECT_EQ(statuses[200], kClients);

  const json table = Body(Get(server.port(), "/api/table?limit=100"));
  ASSERT_EQ(table["total"], kClients);
  std::set<std::string> names;
  for (const json& row : table["rows"]) {
    names.insert(row["name"].get<std::string>());
    // One more than the rows with more points.
    int better = 0;
    // Works the points out again from the formula above; each comparison adds 1 when true. Two
    // runs have 600 points, so the three with 500 are all at place 3.
    for (int j = 0; j < kClients; ++j) better += 100 * (j % 7) > row["points"].get<int>();
    EXPECT_EQ(row["place"], better + 1) << row.dump();
  }
  // Together with the total this shows that no run is missing and none is listed twice.
  EXPECT_EQ(names.size(), size_t{kClients});
}

TEST(ServerStore, WhatWasAnsweredSurvivesAKillAndARestart) {
  FakeServer server;
  std::vector<std::string> hashes;
  for (int i = 0; i < 4; ++i) {
    const Reply stored = Post(server.port(), "FAKE ok 1:KEPT" + std::to_string(i) + ":" +
                                                 std::to_string(1000 + i) + ":1\n");
    ASSERT_EQ(stored.status, 201) << stored.body;
    hashes.push_back(Body(stored)["hash"]);
    // Killed the moment the answer is in.
    server.process().Stop(SIGKILL);
    server.Start();
    // Checks the runs of earlier rounds too, so a restart that loses older ones is noticed.
    for (const std::string& hash : hashes) {
      const Reply run = Get(server.port(), "/api/runs/" + hash);
      EXPECT_EQ(run.status, 200) << "lost after a kill: " << hash;
    }
  }
  server.process().Stop(SIGTERM);
  server.Start();
  EXPECT_EQ(Total(server.port()), 4);
  // The same bytes as the first run of the loop, so a 200 shows that repeats are still recognised
  // after the restarts.
  const Reply again = Post(server.port(), "FAKE ok 1:KEPT0:1000:1\n");
  EXPECT_EQ(again.status, 200);
}

}  // namespace
}  // namespace bz::server_test

namespace bz::server_test {
namespace {

// Exit codes tell the outcomes apart: 0 for done, 2 for a wrong command line, 1 for a right one
// that could not be carried out.
TEST(ServerOptions, HelpVersionAndUsageErrors) {
  const std::string program = BLOKZAP_SERVER_PROGRAM;
  const Ran help = RunProgram({program, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--listen", "--database", "--workers", "--hide", "--reverify"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const Ran version = RunProgram({program, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "blokzap-server 1.0.0\n");
  // An unknown option, a number too small, an address without a port, a port above 65535, a hash
  // too short, a missing value, and a value for a switch that takes none. The first entry spells
  // out its type because bare braces give the loop nothing to deduce it from.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--nonsense"}, {"--workers", "0"}, {"--listen", "localhost"},
        {"--listen", "127.0.0.1:70000"}, {"--hide", "abc"}, {"--database"}, {"--reverify=yes"}}) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), bad.begin(), bad.end());
    const Ran ran = RunProgram(args);
    EXPECT_EQ(ran.exit_code, 2) << bad[0];
    EXPECT_EQ(ran.out, "") << bad[0];  // the usage goes to standard error
  }
  TempFolder home;
  // A database out of reach: said at once, and never with the URL's passwords.
  for (const std::string& url :
       {std::string("postgresql://bob:hunter2@/blokzap?host=") + home.path() + "/none",
        "postgresql:///blokzap?host=" + home.path() + "/none&password=hunter2",
        std::string("postgresql://bob:hunter2%zz@/blokzap"), std::string("mysql://bob:hunter2@x/y")}) {
    // The hash has the right form, so the command gets past the option check and fails on the
    // database. The URLs carry the password before the host, as a parameter, next to a broken
    // percent escape, and under another scheme; each is a separate way for it to end up in a
    // message.
    const Ran unreachable = RunProgram({program, "--database", url, "--hide", std::string(64, 'a'), "why"},
                                       "", true);
    EXPECT_EQ(unreachable.exit_code, 1) << url;
    EXPECT_NE(unreachable.out.find("blokzap-server: "), std::string::npos) << unreachable.out;
    EXPECT_EQ(unreachable.out.find("hunter2"), std::string::npos) << unreachable.out;
  }
}

}  // namespace
}  // namespace bz::server_test
