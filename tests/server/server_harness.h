// The server's tests run the real blokzap-server on a loopback port and
// speak HTTP to it: a process that is started with options, found by the
// address it prints, and stopped (or killed) again; a small HTTP client.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bz::server_test {

struct Reply {
  int status = 0;  // 0: no answer (the connection closed or failed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& lower_case_name) const {
    const auto it = headers.find(lower_case_name);
    return it == headers.end() ? "" : it->second;
  }
};

// The answer's JSON body; a discarded value when it is none.
inline nlohmann::json Body(const Reply& reply) { return nlohmann::json::parse(reply.body, nullptr, false); }

// One request on a connection of its own.
Reply Request(int port, const std::string& method, const std::string& target,
              const std::string& body = "", const std::string& content_type = "application/octet-stream",
              const std::map<std::string, std::string>& headers = {});
inline Reply Get(int port, const std::string& target) { return Request(port, "GET", target); }
inline Reply Post(int port, const std::string& body) { return Request(port, "POST", "/api/runs", body); }

// A folder of its own under the build's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ServerProcess {
 public:
  // Starts blokzap-server with args (and --listen 127.0.0.1:0 unless args
  // has --listen), home as BLOKZAP_SERVER_HOME; waits for its address.
  ServerProcess(const std::string& home, std::vector<std::string> args);
  ~ServerProcess();  // SIGKILL when still running

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Sends the signal and waits for the end; the exit status.
  int Stop(int signal_number = SIGTERM);

  // The server's peak resident memory (VmHWM) in KiB.
  long PeakKiB() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int out_fd_ = -1;
  std::string output_;
};

// A program's exit code and standard output (with its standard error when
// asked for).
struct Ran {
  int exit_code = -1;
  std::string out;
};
Ran RunProgram(const std::vector<std::string>& args, const std::string& cwd = "", bool with_errors = false);

// The database a test's server keeps its table in: a new database on the
// throwaway PostgreSQL that $BLOKZAP_TEST_POSTGRES_DIR names
// (tools/throwaway_postgres.sh; the suite runs the store's tests twice, once
// so), else "" (SQLite, in the server's home).
std::string NewDatabase();
bool OnPostgres();
// Restarts the throwaway PostgreSQL (pg_ctl restart -m fast).
void RestartPostgres();
// Runs SQL on a database URL (sqlite:PATH with sqlite3, postgresql:// with
// psql); its output, unaligned.
Ran RunSql(const std::string& url, const std::string& sql);

// A server with the stand-in verifier (fake_verifier), its own home and data
// folder, and a database: database, else SQLite in its home or, when the
// suite runs the tests on PostgreSQL, a new database there. It waits for
// each answer as long as it takes, unless args say otherwise.
class FakeServer {
 public:
  explicit FakeServer(std::vector<std::string> args = {}, const std::string& verifier = BLOKZAP_FAKE_VERIFIER,
                      std::string database = "");
  void Start();
  ServerProcess& process() { return *process_; }
  int port() const { return process_->port(); }
  std::string data_dir() const { return home_.path() + "/data"; }
  std::string site_dir() const { return home_.path() + "/site"; }
  std::string home() const { return home_.path(); }
  const std::string& db() const { return database_; }  // its URL

 private:
  TempFolder home_;
  std::string database_;
  std::vector<std::string> args_;
  std::unique_ptr<ServerProcess> process_;
};

// Asks until done says yes, a short pause between; false when the
// (generous) deadline passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds patience = std::chrono::seconds(120));

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace bz::server_test
