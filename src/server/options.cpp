#include "server/options.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>
#include <optional>

namespace bz::server {
namespace {

ServerOptions Error(std::string message) {
  ServerOptions options;
  options.action = ServerOptions::Action::kUsageError;
  options.error = std::move(message);
  return options;
}

std::optional<int64_t> Whole(const std::string& text, int64_t low, int64_t high) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// ADDR:PORT, [IPV6]:PORT, or PORT alone.
bool ParseListen(const std::string& text, ServerOptions& options) {
  std::string host = options.host;
  std::string port = text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<int64_t> number = Whole(port, 0, 65535);
  if (!number || host.empty()) return false;
  options.host = host;
  options.port = static_cast<int>(*number);
  return true;
}

}  // namespace

ServerOptions ParseServerOptions(int argc, const char* const* argv,
                                 const std::function<std::string(const char*)>& environment) {
  ServerOptions options;
  if (const std::string port = environment("BLOKZAP_WEB_PORT"); !port.empty()) {
    const std::optional<int64_t> number = Whole(port, 1, 65535);
    if (!number) return Error("BLOKZAP_WEB_PORT is no port: " + port);
    options.port = static_cast<int>(*number);
  }
  bool wall_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // A whole number in [low, high] for the option, or a usage error.
    auto number = [&](int64_t low, int64_t high) -> std::optional<int64_t> {
      const std::optional<std::string> text = take();
      if (!text) return std::nullopt;
      return Whole(*text, low, high);
    };
    auto bad = [&](const std::string& what) { return Error("option " + name + " needs " + what); };

    if (name == "--help" || name == "-h") {
      options.action = ServerOptions::Action::kHelp;
      return options;
    } else if (name == "--version") {
      options.action = ServerOptions::Action::kVersion;
    } else if (name == "--listen") {
      const std::optional<std::string> text = take();
      if (!text || !ParseListen(*text, options)) return bad("ADDR:PORT");
    } else if (name == "--database" || name == "--site" || name == "--verifier" || name == "--game-data") {
      const std::optional<std::string> text = take();
      if (!text || text->empty()) return bad("a value");
      (name == "--database" ? options.database
       : name == "--site"   ? options.site
       : name == "--verifier" ? options.verifier
                              : options.game_data) = *text;
    } else if (name == "--workers") {
      const auto n = number(1, 256);
      if (!n) return bad("a number from 1 to 256");
      options.workers = static_cast<int>(*n);
    } else if (name == "--queue") {
      const auto n = number(1, 100000);
      if (!n) return bad("a number from 1 to 100000");
      options.queue = static_cast<size_t>(*n);
    } else if (name == "--lease") {
      const auto n = number(1, 86400);
      if (!n) return bad("a number of seconds");
      options.lease_seconds = static_cast<int>(*n);
    } else if (name == "--answer-wait") {
      const auto n = number(0, 3600);
      if (!n) return bad("a number of seconds");
      options.answer_wait = static_cast<int>(*n);
    } else if (name == "--trust-proxy") {
      const std::optional<std::string> text = take();
      boost::system::error_code ec;
      const auto address = text ? boost::asio::ip::make_address(*text, ec) : boost::asio::ip::address();
      if (!text || ec) return bad("the proxy's address (127.0.0.1, ::1, ...)");
      options.http.trusted_proxies.push_back(address.to_string());
    } else if (name == "--max-connections") {
      const auto n = number(1, 100000);
      if (!n) return bad("a number from 1 to 100000");
      options.http.max_connections = static_cast<int>(*n);
    } else if (name == "--rate") {
      const auto n = number(0, 1000000);
      if (!n) return bad("a number of submissions a minute (0: no limit)");
      options.http.submissions_per_minute = static_cast<int>(*n);
    } else if (name == "--max-body") {
      const auto n = number(1, 1 << 16);
      if (!n) return bad("a number of KiB");
      options.http.body_bytes = static_cast<uint64_t>(*n) << 10;
    } else if (name == "--header-timeout" || name == "--body-timeout") {
      const auto n = number(1, 3600);
      if (!n) return bad("a number of seconds");
      (name == "--header-timeout" ? options.http.header_timeout : options.http.body_timeout) =
          std::chrono::seconds(*n);
    } else if (name == "--verify-seconds") {
      const auto n = number(1, 3600);
      if (!n) return bad("a number of seconds");
      options.verify.cpu_seconds = static_cast<int>(*n);
      if (!wall_given) options.verify.wall_ms = static_cast<int>(*n) * 3000;
    } else if (name == "--verify-wall") {
      const auto n = number(1, 3600);
      if (!n) return bad("a number of seconds");
      options.verify.wall_ms = static_cast<int>(*n) * 1000;
      wall_given = true;
    } else if (name == "--verify-memory") {
      const auto n = number(0, 1 << 20);
      if (!n) return bad("a number of MiB (0: no limit)");
      options.verify.memory_bytes = *n << 20;
    } else if (name == "--hide") {
      if (value || i + 2 >= argc) return Error("--hide needs HASH and REASON");
      options.action = ServerOptions::Action::kHide;
      options.hide_hash = argv[++i];
      options.hide_reason = argv[++i];
      if (options.hide_reason.empty()) return Error("--hide needs a REASON");
    } else if (name == "--reverify") {
      options.action = ServerOptions::Action::kReverify;
    } else {
      return Error("unknown option " + name);
    }
    if (value && (name == "--help" || name == "--version" || name == "--reverify"))
      return Error("option " + name + " takes no value");
  }
  return options;
}

std::string ServerUsage() {
  return "Usage: blokzap-server [OPTION]...\n"
         "Serves the BLOKZAP world table: the game's pages, the table's page and its API.\n"
         "A run sent to it is proved by the game's own verifier before it is stored.\n"
         "\n"
         "  --listen ADDR:PORT   where to listen (default 127.0.0.1:8642; BLOKZAP_WEB_PORT\n"
         "                       picks another port)\n"
         "  --database URL       sqlite:PATH (default: world.sqlite in $BLOKZAP_SERVER_HOME,\n"
         "                       else $XDG_DATA_HOME/blokzap-server, else\n"
         "                       ~/.local/share/blokzap-server), or postgresql://... that\n"
         "                       several servers share\n"
         "  --workers N          verifications at once (default: the number of cores)\n"
         "  --queue N            runs that may wait for a worker (default 64); more: 503\n"
         "  --lease S            seconds a worker holds a job before another server may\n"
         "                       take it (default: the verifier's clock limit and 30)\n"
         "  --answer-wait S      seconds a submission waits for its answer; then 202 and\n"
         "                       the address to ask again, /api/jobs/HASH (default 5)\n"
         "  --site DIR           the site folder to serve (default: the installed one)\n"
         "  --verifier PATH      the blokzap program that verifies (default: the installed one)\n"
         "  --game-data DIR      the game's data files it verifies with (default: installed)\n"
         "  --max-connections N  open connections at once (default 256)\n"
         "  --rate N             submissions a minute from one address (default 30; 0: none)\n"
         "  --trust-proxy ADDR   a reverse proxy in front: its connections count for the\n"
         "                       client it names in X-Real-IP or X-Forwarded-For (may be\n"
         "                       given again; default: no header is believed)\n"
         "  --max-body KIB       the largest recording taken (default 2048)\n"
         "  --header-timeout S   seconds for a request's header (default 10)\n"
         "  --body-timeout S     seconds for a request's body (default 30)\n"
         "  --verify-seconds S   processor seconds for one verification (default 10)\n"
         "  --verify-wall S      seconds on the clock for one (default: three times that)\n"
         "  --verify-memory MIB  memory for one verification (default 512; 0: no limit)\n"
         "  --hide HASH REASON   hide a run's rows from the table (kept, with the reason)\n"
         "  --reverify           verify every stored run again with the current verifier;\n"
         "                       list and hide those that no longer agree\n"
         "  -h, --help           show this help and quit\n"
         "  --version            show the version and quit\n";
}

std::string ServerHome(const std::function<std::string(const char*)>& environment) {
  if (std::string home = environment("BLOKZAP_SERVER_HOME"); !home.empty()) return home;
  if (std::string data = environment("XDG_DATA_HOME"); !data.empty()) return data + "/blokzap-server";
  return environment("HOME") + "/.local/share/blokzap-server";
}

}  // namespace bz::server
