// blokzap-server: the world table's service. Serves the game's pages and the
// table's API; every run sent to it is proved by the game's own verifier,
// run as a child process, before it is stored.
//
// The verifier, the game's data files and the site are found beside this
// program: in a build folder the build's own (blokzap, data/, and the site
// tools/build_web.sh makes), else the installed ones, through
// BLOKZAP_SERVER_PROGRAM_DIR, BLOKZAP_SERVER_DATA_DIR and
// BLOKZAP_SERVER_SITE_DIR (relative to the folder of this program).
#include <signal.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "server/http_server.h"
#include "server/options.h"
#include "server/store.h"
#include "server/verifier.h"
#include "server/world_table.h"

#ifndef BLOKZAP_VERSION
#define BLOKZAP_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;
using namespace bz::server;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

fs::path OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// Where the verifier, the data files and the site are when the options do
// not say.
struct Defaults {
  std::string verifier;
  std::string game_data;
  std::string site;
};

Defaults FindDefaults() {
  const fs::path own = OwnFolder();
  std::error_code ec;
  if (fs::exists(own / "blokzap", ec) && fs::exists(own / "data" / "BOARDS.DAT", ec)) {
    return {(own / "blokzap").string(), (own / "data").string(), BLOKZAP_SERVER_BUILD_SITE_DIR};
  }
  return {(own / BLOKZAP_SERVER_PROGRAM_DIR / "blokzap").lexically_normal().string(),
          (own / BLOKZAP_SERVER_DATA_DIR).lexically_normal().string(),
          (own / BLOKZAP_SERVER_SITE_DIR).lexically_normal().string()};
}

int Hide(Store& store, const ServerOptions& options) {
  if (!store.Hide(options.hide_hash, options.hide_reason)) {
    std::fprintf(stderr, "blokzap-server: no run %s in %s\n", options.hide_hash.c_str(),
                 store.Describe().c_str());
    return 1;
  }
  std::printf("run %s hidden: %s\n", options.hide_hash.c_str(), options.hide_reason.c_str());
  return 0;
}

int Reverify(Store& store, WorldTable& table, const VerifierConfig& verifier) {
  int checked = 0;
  int hidden = 0;
  for (const std::string& hash : store.RunHashes()) {
    std::string why;
    try {
      why = table.Recheck(hash);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "blokzap-server: %s: %s\n", hash.c_str(), e.what());
      return 1;
    }
    ++checked;
    if (why.empty()) continue;
    const std::optional<RunFacts> facts = store.FindRun(hash);
    if (facts && facts->hidden_reason) continue;  // hidden before; it stays so
    store.Hide(hash, "no longer agrees with " + verifier.program + ": " + why);
    std::printf("%s: %s\n", hash.c_str(), why.c_str());
    ++hidden;
  }
  std::printf("%d runs verified again, %d no longer agree and are hidden\n", checked, hidden);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options = ParseServerOptions(argc, argv, Environment);
  switch (options.action) {
    case ServerOptions::Action::kUsageError:
      std::fprintf(stderr, "blokzap-server: %s\n%s", options.error.c_str(), ServerUsage().c_str());
      return 2;
    case ServerOptions::Action::kHelp:
      std::fputs(ServerUsage().c_str(), stdout);
      return 0;
    case ServerOptions::Action::kVersion:
      std::printf("blokzap-server %s\n", BLOKZAP_VERSION);
      return 0;
    default:
      break;
  }
  signal(SIGPIPE, SIG_IGN);

  const Defaults defaults = FindDefaults();
  const std::string database =
      options.database.empty() ? "sqlite:" + ServerHome(Environment) + "/world.sqlite" : options.database;
  std::unique_ptr<Store> store;
  try {
    store = OpenStore(database);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "blokzap-server: %s\n", e.what());
    return 1;
  }

  VerifierConfig verifier;
  verifier.program = options.verifier.empty() ? defaults.verifier : options.verifier;
  verifier.data_dir = options.game_data.empty() ? defaults.game_data : options.game_data;
  verifier.limits = options.verify;
  // The recordings handed to the verifier lie beside the database (in
  // verify/), or in the server's home for another engine.
  const std::string db_path = database.rfind("sqlite:", 0) == 0 ? database.substr(7) : "";
  const fs::path db_folder =
      db_path.empty() ? fs::path(ServerHome(Environment)) : fs::absolute(db_path).parent_path();
  verifier.temp_dir = (db_folder / "verify").string();
  std::error_code ec;
  fs::create_directories(verifier.temp_dir, ec);
  ClearVerifierLeftovers(verifier.temp_dir);
  if (access(verifier.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "blokzap-server: no verifier at %s (--verifier PATH names one)\n",
                 verifier.program.c_str());
    return 1;
  }

  const int workers = options.workers > 0 ? options.workers
                                          : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  JobTimes times;
  times.lease_seconds = options.lease_seconds > 0 ? options.lease_seconds : verifier.limits.wall_ms / 1000 + 30;
  times.answer_wait = std::chrono::seconds(options.answer_wait);
  // Hiding and verifying again take no jobs: they leave them to the servers.
  WorldTable table(*store, verifier, options.action == ServerOptions::Action::kServe ? workers : 0,
                   options.queue, times);
  if (options.action == ServerOptions::Action::kHide) return Hide(*store, options);
  if (options.action == ServerOptions::Action::kReverify) return Reverify(*store, table, verifier);

  const std::string site = options.site.empty() ? defaults.site : options.site;
  if (!fs::exists(fs::path(site) / "index.html", ec))
    std::fprintf(stderr,
                 "blokzap-server: no site in %s (tools/build_web.sh builds it; --site DIR names "
                 "one): serving the API only\n",
                 site.c_str());

  boost::asio::io_context io;
  std::unique_ptr<HttpServer> server;
  try {
    const auto address = boost::asio::ip::make_address(options.host);
    server = std::make_unique<HttpServer>(io, boost::asio::ip::tcp::endpoint(address, options.port),
                                          table, site, options.http);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "blokzap-server: cannot listen on %s:%d: %s\n", options.host.c_str(),
                 options.port, e.what());
    return 1;
  }
  const auto endpoint = server->Endpoint();
  std::string host = endpoint.address().to_string();
  if (endpoint.address().is_v6()) host = "[" + host + "]";
  const std::string url = "http://" + host + ":" + std::to_string(endpoint.port()) + "/";
  std::printf("blokzap-server %s: the world table on %s\n", BLOKZAP_VERSION, url.c_str());
  std::printf("  the game:          %s\n", url.c_str());
  std::printf("  the zone editor:   %seditor.html\n", url.c_str());
  std::printf("  the world table:   %sworld.html\n", url.c_str());
  std::printf("  the database:      %s\n", store->Describe().c_str());
  std::printf("  the verifier:      %s, %d at once\n", verifier.program.c_str(), workers);
  std::printf("Ctrl+C stops the server.\n");
  std::fflush(stdout);

  boost::asio::signal_set stop(io, SIGINT, SIGTERM);
  stop.async_wait([&](const boost::system::error_code&, int) {
    server->Stop();
    io.stop();
  });
  // Two threads take the connections; the verifications run on the workers.
  std::thread second([&io] { io.run(); });
  io.run();
  second.join();
  // Ends at once, as a kill would: what was answered is in the database, a
  // verification under way is dropped (its client sends again), and the
  // connections still open are closed by the system.
  std::printf("blokzap-server stopped\n");
  std::fflush(stdout);
  _exit(0);
}
