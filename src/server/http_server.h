// The HTTP side of blokzap-server (Boost.Beast): the API of the world table
// and the site folder's files, with the limits an internet-facing service
// needs. Each connection is read with a deadline for its header and one for
// its body, the body held to a cap while it is read (chunked ones too), the
// open connections counted, and submissions counted per client address.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "server/rate_limit.h"
#include "server/world_table.h"

namespace bz::server {

struct HttpLimits {
  uint64_t body_bytes = 2 << 20;   // a 10-minute run is ~30 kB
  uint32_t header_bytes = 16 << 10;
  std::chrono::milliseconds header_timeout{10000};  // the whole header, from the first byte or the last answer
  std::chrono::milliseconds body_timeout{30000};    // the whole body
  std::chrono::milliseconds write_timeout{120000};  // an answer, the game's largest file included
  int max_connections = 256;
  int submissions_per_minute = 30;  // per client address
  // Reverse proxies in front of the server: a connection from one of these
  // addresses is counted under the client address the proxy names
  // (X-Real-IP, else the last of X-Forwarded-For). Empty: the header is
  // never believed, the connection's own address counts.
  std::vector<std::string> trusted_proxies;
};

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& where,
             WorldTable& table, std::string site_dir, HttpLimits limits);
  ~HttpServer();

  // The address it listens on (the port chosen when 0 was asked for).
  boost::asio::ip::tcp::endpoint Endpoint() const;

  // Stops taking connections.
  void Stop();

  // Used by the connections.
  WorldTable& table() { return table_; }
  const std::string& site_dir() const { return site_dir_; }
  const HttpLimits& limits() const { return limits_; }
  RateLimit& rate_limit() { return rate_limit_; }
  std::atomic<int>& open_connections() { return open_connections_; }

 private:
  void Accept();

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  WorldTable& table_;
  const std::string site_dir_;
  const HttpLimits limits_;
  RateLimit rate_limit_;
  std::atomic<int> open_connections_{0};
};

}  // namespace bz::server
