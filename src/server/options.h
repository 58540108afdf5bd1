// blokzap-server's command line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "server/http_server.h"
#include "server/verifier.h"

namespace bz::server {

struct ServerOptions {
  enum class Action { kServe, kHelp, kVersion, kHide, kReverify, kUsageError };
  Action action = Action::kServe;
  std::string error;  // kUsageError

  std::string host = "127.0.0.1";
  int port = 8642;          // 0: any free port
  std::string database;     // a URL; empty: sqlite: in the server's home folder
  int workers = 0;          // 0: one per core
  size_t queue = 64;        // runs waiting for a worker
  int lease_seconds = 0;    // a worker's hold on a job; 0: the verifier's clock limit and 30 s
  int answer_wait = 5;      // seconds a submission waits for its answer before 202
  std::string site;         // empty: the installed (or built) site
  std::string verifier;     // empty: the installed (or built) blokzap
  std::string game_data;    // empty: the installed (or built) data files
  HttpLimits http;
  VerifierLimits verify;

  std::string hide_hash;    // --hide HASH REASON
  std::string hide_reason;
};

// Reads the command line; environment gives a variable's value ("" when
// unset). BLOKZAP_WEB_PORT picks the default port.
ServerOptions ParseServerOptions(int argc, const char* const* argv,
                                 const std::function<std::string(const char*)>& environment);

std::string ServerUsage();

// The server's own folder: $BLOKZAP_SERVER_HOME, else
// $XDG_DATA_HOME/blokzap-server, else ~/.local/share/blokzap-server.
std::string ServerHome(const std::function<std::string(const char*)>& environment);

}  // namespace bz::server
