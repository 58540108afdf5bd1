// blokzap --submit against a stand-in world table on a loopback port: what
// each kind of answer makes the launcher say, and its exit code.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop/world_submit.h"
#include "support/file_text.h"

#ifdef BLOKZAP_PROGRAM_DIR

namespace bz {
namespace {

namespace fs = std::filesystem;

// HTTP answers on a loopback port, one to each request in turn (the last to
// every later one); the requests are kept.
class StandIn {
 public:
  // Delegates with a list of one, so every request gets this same answer.
  explicit StandIn(std::string answer) : StandIn(std::vector<std::string>{std::move(answer)}) {}
  // Leaves the port in the zeroed address at 0, so the system picks a free one and tests running
  // side by side don't collide. The socket listens before the constructor returns, so a client may
  // connect at once, even if the thread hasn't reached accept yet.
  explicit StandIn(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: getsockname can only report the chosen port once bind has assigned it,
    // and it overwrites addr with the result.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      // Only records the failure. The thread is never started on this path, which is why the
      // destructor asks whether it is joinable.
      ADD_FAILURE() << "no loopback port";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutting the socket down gets the thread out of a blocked accept, which then fails and ends
  // Serve. The join comes before the members are destroyed, because the thread uses the answers
  // and the requests until it returns.
  ~StandIn() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Needs at least one request to have arrived, so call it after Submit has returned.
  const std::string& request() const { return requests_.back(); }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  // Takes one connection at a time and one request from each, until accept fails.
  void Serve() {
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      // The largest size_t stands for a length not known yet, so reading goes on until the headers
      // are complete.
      size_t want = std::string::npos;
      while (got.size() < want) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        const size_t head = got.find("\r\n\r\n");
        // Computed once, when the blank line first shows up. With the blank line at offset 100 and
        // a length of 16, want becomes 100 + 4 + 16 = 120. Without a length header, find gives
        // npos, which is not below head, so the body counts as empty and a GET ends at its
        // headers.
        if (head != std::string::npos && want == std::string::npos) {
          const size_t at = got.find("Content-Length: ");
          want = head + 4 + (at < head ? std::stoul(got.substr(at + 16)) : 0);
        }
      }
      // Stored before the answer goes out, so a client that has its answer has its request in the
      // list.
      requests_.push_back(got);
      // The request just stored makes the size at least 1. With three answers, request 1 takes
      // index 0, and requests 3, 4 and later take index 2.
      const std::string& answer = answers_[std::min(requests_.size(), answers_.size()) - 1];
      // write may accept only part of the answer, so the rest is sent from where it stopped.
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = write(c, answer.data() + sent, answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(c);
    }
  }

  std::vector<std::string> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::string> requests_;
};

// Each line in more_headers must bring its own CRLF, since the blank line that ends the headers
// follows it directly.
std::string Answer(int status, const std::string& body, const std::string& more_headers = "",
                   const std::string& type = "application/json") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
         more_headers + "\r\n" + body;
}

class SubmitCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("blokzap-submit-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the launcher is started.
    std::ofstream(dir_ / "run.bzrec", std::ios::binary) << run_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs through the shell: env stands before the program as a variable assignment, and args is
  // left unquoted so that it splits into words. Changing into the folder first lets tests name the
  // recording without a path, as the messages then show it.
  Said Submit(const std::string& args, const std::string& env = "") {
    const std::string command = "cd '" + dir_.string() + "' && " + env + " '" BLOKZAP_PROGRAM_DIR
                                "/blokzap-launcher' --submit " + args + " >out 2>err";
    Said said;
    const int status = std::system(command.c_str());
    // -1 stands for a launcher that did not exit by itself, such as one ended by a signal, so it
    // matches no expected code.
    said.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    said.out = ReadText(dir_ / "out");
    said.err = ReadText(dir_ / "err");
    return said;
  }

  fs::path dir_;
  // Sixteen bytes with a NUL, a CRLF and values above 127, to show that the upload is binary. The
  // explicit lengths keep the NUL from cutting the text short, and the split literal keeps the B
  // from being read as a hex digit of \x89.
  const std::string run_ = std::string("\x89" "BZREC\r\n", 8) + std::string("\0\x01\xff rest", 8);
};

TEST_F(SubmitCommandTest, ARunStoredPrintsItsRowsAndPlaces) {
  // The second name holds an escape character, which must come out as a space, and its played_at
  // is null, which must not spoil the row.
  const std::string rows =
      "{\"hash\":\"ab12\",\"rows\":[{\"name\":\"ANNA\",\"points\":12345,\"set\":3,\"zone\":2,"
      "\"lines\":7,\"blocks\":40,\"played_at\":\"2026-12-15T10:30:00Z\",\"length_ms\":60000,"
      "\"place\":3},{\"name\":\"B\\u001b[31mOB\",\"points\":10,\"set\":1,\"zone\":1,\"lines\":0,"
      "\"blocks\":1,\"played_at\":null,\"length_ms\":1,\"place\":120}]}";
  for (const auto& [status, first] : {std::pair{201, "stored in the world table as run ab12:\n"},
                                      std::pair{200, "already in the world table as run ab12:\n"}}) {
    SCOPED_TRACE(status);
    StandIn server(Answer(status, rows));
    const Said said = Submit("run.bzrec --server " + server.url());
    EXPECT_EQ(said.code, 0) << said.err;
    EXPECT_EQ(said.err, "");
    EXPECT_EQ(said.out, std::string(first) +
                            "  place 3: ANNA, points 12345, set 3, zone 2, lines 7, blocks 40\n"
                            "  place 120: B [31mOB, points 10, set 1, zone 1, lines 0, blocks 1\n");
    // The recording's bytes, whole, to the API.
    const std::string& r = server.request();
    EXPECT_EQ(r.rfind("POST /api/runs HTTP/1.1\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << r;
    EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), run_);
  }
}

TEST_F(SubmitCommandTest, ARunNotVerifiedYetIsAskedForAtItsJobUntilTheAnswerComes) {
  const std::string hash(64, 'c');
  // The same 202 comes twice, so asking just once more isn't enough to pass.
  const std::string later = Answer(202, "{\"hash\":\"" + hash + "\",\"state\":\"working\"}",
                                   "Retry-After: 1\r\nLocation: jobs/" + hash + "\r\n");
  const std::string stored =
      Answer(200, "{\"hash\":\"" + hash + "\",\"rows\":[{\"name\":\"LATE\",\"points\":5,\"set\":1,"
                  "\"zone\":1,\"lines\":0,\"blocks\":2,\"place\":1}]}");
  StandIn server({later, later, stored});
  const Said said = Submit("run.bzrec --server " + server.url());
  EXPECT_EQ(said.code, 0) << said.err;
  EXPECT_NE(said.out.find("place 1: LATE, points 5"), std::string::npos) << said.out;
  // An ASSERT, because the loop below indexes the requests.
  ASSERT_EQ(server.requests().size(), 3u);
  for (size_t i = 1; i < 3; ++i)
    EXPECT_EQ(server.requests()[i].rfind("GET /api/jobs/" + hash + " HTTP/1.1\r\n", 0), 0u)
        << server.requests()[i];

  // A 202 without a run's hash is not followed anywhere.
  StandIn odd(Answer(202, "{\"hash\":\"../../elsewhere\"}"));
  const Said odd_said = Submit("run.bzrec --server " + odd.url());
  EXPECT_EQ(odd_said.code, 2);
  EXPECT_NE(odd_said.err.find("not verified yet"), std::string::npos) << odd_said.err;
  // One request means that only the upload was made and the odd hash was never put into an
  // address.
  EXPECT_EQ(odd.requests().size(), 1u);
}

TEST_F(SubmitCommandTest, EachOtherAnswerSaysWhyWithItsExitCode) {
  // Code 1 goes with a recording that was refused, code 2 with a run that got no verdict.
  struct Case {
    std::string answer;
    int code;
    std::string err;  // a part of the one line
  };
  // at_ms is shown as minutes, seconds and thousandths: 61234 ms is 1:01.234. The case without
  // at_ms includes the line end in its text, so nothing may follow the reason.
  const Case cases[] = {
      {Answer(422, "{\"error\":\"the replay differs from the recording\",\"at_ms\":61234}"), 1,
       "refused (422): the replay differs from the recording (at 1:01.234)"},
      {Answer(422, "{\"error\":\"no game of the run put a new row into its table\"}"), 1,
       "refused (422): no game of the run put a new row into its table\n"},
      {Answer(400, "{\"error\":\"damaged recording\"}"), 1, "refused (400): damaged recording"},
      {Answer(409, "{\"error\":\"made with other data files\"}"), 1,
       "refused (409): made with other data files"},
      {Answer(413, "", "", "text/plain"), 1, "refused (413): the recording is too large"},
      {Answer(429, "{\"error\":\"slow down\"}", "Retry-After: 30\r\n"), 2,
       "not sent: the world table is busy (429); try again in 30 s"},
      {Answer(503, "{\"error\":\"queue full\"}", "Retry-After: 5\r\n"), 2,
       "not sent: the world table is busy (503); try again in 5 s"},
      {Answer(500, "{\"error\":\"the verifier crashed\"}"), 2,
       "not sent: the world table failed (500: the verifier crashed)"},
      {Answer(404, "<html>Not found</html>", "", "text/html"), 2, "is no world table (it answered 404)"},
      {Answer(200, "<html>hello</html>", "", "text/html"), 2,
       "is no world table (it answered 200 without the run's rows)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StandIn server(c.answer);
    const Said said = Submit("run.bzrec --server " + server.url());
    EXPECT_EQ(said.code, c.code);
    EXPECT_EQ(said.out, "");
    EXPECT_EQ(said.err.rfind("blokzap: run.bzrec: ", 0), 0u) << said.err;
    EXPECT_NE(said.err.find(c.err), std::string::npos) << said.err;
    // The first line end must be the last character, so the message is a single line.
    EXPECT_EQ(said.err.find('\n'), said.err.size() - 1) << said.err;
  }
}

TEST_F(SubmitCommandTest, NotSentWithoutAServerOrAFile) {
  int port = 0;
  {
    StandIn closed(Answer(500, ""));  // a port that was free a moment ago
    port = std::stoi(closed.url().substr(17));
  }
  const std::string nobody = "http://127.0.0.1:" + std::to_string(port) + "/";
  Said said = Submit("run.bzrec --server " + nobody);
  EXPECT_EQ(said.code, 2);
  EXPECT_NE(said.err.find("not sent: no world table server at " + nobody), std::string::npos) << said.err;

  // The variable names the server when --server does not.
  said = Submit("run.bzrec", "BLOKZAP_WORLD_URL=" + nobody);
  EXPECT_EQ(said.code, 2);
  EXPECT_NE(said.err.find("no world table server at " + nobody), std::string::npos) << said.err;

  said = Submit("missing.bzrec --server " + nobody);
  EXPECT_EQ(said.code, 2);
  EXPECT_NE(said.err.find("missing.bzrec: not sent: No such file or directory"), std::string::npos)
      << said.err;
}

TEST(WorldServerTest, TheApiLiesUnderTheServersUrl) {
  EXPECT_EQ(WorldApiUrl("http://h:1/", "api/runs"), "http://h:1/api/runs");
  EXPECT_EQ(WorldApiUrl("https://h/world", "api/runs"), "https://h/world/api/runs");
  EXPECT_EQ(WorldApiUrl("127.0.0.1:8642", "api/runs"), "http://127.0.0.1:8642/api/runs");
  // The final 1 replaces a value already set in the environment, so the outcome doesn't depend on
  // who runs the test.
  setenv("BLOKZAP_WORLD_URL", "http://w/", 1);
  EXPECT_EQ(WorldServer(std::nullopt), "http://w/");
  // An explicit server wins while the variable is still set.
  EXPECT_EQ(WorldServer(std::string("http://o/")), "http://o/");
  unsetenv("BLOKZAP_WORLD_URL");
  EXPECT_EQ(WorldServer(std::nullopt), kDefaultWorldServer);
}

}  // namespace
}  // namespace bz

#endif
