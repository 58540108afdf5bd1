/*
 * Runs programs as child processes, reads what they print through a pipe, and speaks HTTP to the
 * server on the loopback address. A ServerProcess learns its port from the server's own output,
 * and requests need that port. FakeServer settles on a folder, a database and a command line first
 * and then starts such a process; it can start another with the same three, so what was stored
 * outlives a killed server. Setup that fails throws, while a request that fails gives status 0.
 */
#include "server_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bz::server_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// A deadline for every wait of a test: generous, the machine is busy.
constexpr auto kPatience = std::chrono::seconds(120);

}  // namespace

// Whatever throws on the way, from a refused connection to an answer cut off in the middle, ends
// as status 0. Tests that kill a server count on this to know that a run must be sent again.
Reply Request(int port, const std::string& method, const std::string& target,
              const std::string& body, const std::string& content_type,
              const std::map<std::string, std::string>& headers) {
  Reply reply;
  try {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    timeval patience{static_cast<time_t>(kPatience.count()), 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.set(name, value);
    // A POST without a body still goes through prepare_payload, which gives it a Content-Length of
    // 0. The content type is set after the caller's headers and replaces one given there.
    if (!body.empty() || method == "POST") {
      request.set(http::field::content_type, content_type);
      request.body() = body;
      request.prepare_payload();
    }
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes; a longer body makes the read throw and so gives status 0.
    parser.body_limit(64 << 20);
    // An answer to HEAD may state a length but brings no body; without this the read would wait
    // for bytes that never come.
    if (method == "HEAD") parser.skip(true);
    http::read(socket, buffer, parser);
    const auto& response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    for (const auto& field : response) {
      std::string name(field.name_string());
      // Reply::Header looks names up in lower case. tolower needs the cast, as a negative char is
      // undefined for it.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = std::string(field.value());
    }
    reply.body = response.body();
  } catch (const std::exception&) {
    reply.status = 0;
  }
  return reply;
}

TempFolder::TempFolder() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/blokzap-server-test.XXXXXX";
  // mkdtemp writes the real name over the X's, so path_ is taken only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failure instead of throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ServerProcess::ServerProcess(const std::string& home, std::vector<std::string> args) {
  bool listens = false;
  for (const std::string& a : args) listens = listens || a == "--listen";
  // Port 0 lets the system pick a free one, so several servers can run side by side.
  if (!listens) {
    args.push_back("--listen");
    args.push_back("127.0.0.1:0");
  }
  args.insert(args.begin(), BLOKZAP_SERVER_PROGRAM);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    // Gone with the test, should it end without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    setenv("BLOKZAP_SERVER_HOME", home.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit leaves the test's buffers and exit handlers, copied by
    // fork, alone.
    _exit(127);
  }
  // While the parent held this end open, a server that died early would never show as the end of
  // the output, and the loop below would wait out its whole deadline.
  close(out[1]);
  out_fd_ = out[0];
  // Its address, from the first line it prints.
  const std::regex address("on http://127\\.0\\.0\\.1:([0-9]+)/");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::smatch match;
  // Searches all output so far, as the address may arrive split over two reads.
  while (!std::regex_search(output_, match, address)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    pollfd fd{out_fd_, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    output_.append(buffer, static_cast<size_t>(n));
  }
  if (match.empty()) {
    // No destructor runs for an object whose constructor throws, so the child is ended and reaped
    // here.
    Stop(SIGKILL);
    throw std::runtime_error("blokzap-server did not come up: " + output_);
  }
  port_ = std::stoi(match[1]);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  if (out_fd_ >= 0) close(out_fd_);
}

int ServerProcess::Stop(int signal_number) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a second Stop return -1 and keeps the destructor from signalling a process id that may
  // belong to another process by then. The status returned is waitpid's raw word, not a plain exit
  // code.
  pid_ = -1;
  return status;
}

long ServerProcess::PeakKiB() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Reads to the end of the output before it waits: a child that prints more than the pipe holds
// would otherwise block forever. A relative program path counts from cwd, since the child changes
// folder before execv.
Ran RunProgram(const std::vector<std::string>& args, const std::string& cwd, bool with_errors) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    if (with_errors) dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Ran ran;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) ran.out.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // As a shell reports it: a program ended by SIGKILL, signal 9, gives 137.
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

namespace {

std::string PostgresDir() {
  const char* dir = std::getenv("BLOKZAP_TEST_POSTGRES_DIR");
  return dir ? dir : "";
}

}  // namespace

bool OnPostgres() { return !PostgresDir().empty(); }

std::string NewDatabase() {
  if (!OnPostgres()) return "";
  std::string admin = ReadFile(PostgresDir() + "/url");
  while (!admin.empty() && admin.back() == '\n') admin.pop_back();
  if (admin.empty())
    throw std::runtime_error("no throwaway PostgreSQL in " + PostgresDir() +
                             " (tools/throwaway_postgres.sh start DIR makes one)");
  static std::atomic<int> count{0};
  // The process id keeps test programs running at once apart, the counter the calls within one:
  // test_4711_1, then test_4711_2.
  const std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  const Ran made = RunSql(admin, "CREATE DATABASE " + name);
  if (made.exit_code != 0) throw std::runtime_error("cannot make a database on " + admin);
  const size_t path = admin.find("/postgres?");
  // Skips the 9 characters of "/postgres" and keeps the question mark with the options:
  // "/postgres?host=x" becomes "/test_4711_1?host=x". The admin URL must therefore contain
  // "/postgres?".
  return admin.substr(0, path) + "/" + name + admin.substr(path + 9);
}

void RestartPostgres() {
  const Ran ran = RunProgram({"/bin/bash", std::string(BLOKZAP_SOURCE_DIR) + "/tools/throwaway_postgres.sh",
                              "restart", PostgresDir()});
  if (ran.exit_code != 0) throw std::runtime_error("PostgreSQL did not restart");
}

Ran RunSql(const std::string& url, const std::string& sql) {
  if (url.rfind("sqlite:", 0) == 0) return RunProgram({"/usr/bin/sqlite3", url.substr(7), sql});
  // No startup file, no notices, no headers or padding: a count comes back as "2\n", which tests
  // compare as it is.
  return RunProgram({"/usr/bin/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", url, "-c", sql});
}

FakeServer::FakeServer(std::vector<std::string> args, const std::string& verifier, std::string database)
    : database_(database.empty() ? NewDatabase() : std::move(database)) {
  std::filesystem::create_directories(data_dir());
  if (database_.empty()) database_ = "sqlite:" + home_.path() + "/world.sqlite";
  // The defaults go in front, so that a test's own options come later and prevail, such as a
  // shorter --answer-wait.
  args.insert(args.begin(), {"--verifier", verifier, "--game-data", data_dir(), "--site", site_dir(),
                             "--database", database_, "--answer-wait", "600"});
  args_ = args;
  Start();
}

// The new process is up before the old object is destroyed. Its port is usually another one, so
// callers must ask port() again.
void FakeServer::Start() { process_ = std::make_unique<ServerProcess>(home_.path(), args_); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // done is asked at least once, even with no patience at all, and the deadline is checked only
  // between calls.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A file that can't be opened reads as empty, which NewDatabase turns into its own error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace bz::server_test
