/*
 * Accepts TCP connections and answers HTTP requests on them, from a WorldTable for the API and
 * from the site folder for other paths. HttpServer's accept loop gives each socket a strand of its
 * own and hands it to a Connection, which reads a header, reads the body, routes, writes the
 * answer and starts over if the connection is kept. A Connection is owned by the handlers of its
 * pending work and is freed with the last of them. It refers back to the server for limits and
 * counters, so the server must outlive it.
 */
#include "server/http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "server/site_files.h"

namespace bz::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The query's value for key ("" when absent or broken).
std::string QueryValue(const std::string& query, const std::string& key) {
  // The first pair with the key wins: in "set=a&limit=5", start goes from 0 to 6 and "limit"
  // yields "5".
  size_t start = 0;
  // The <= gives an empty query one round with an empty pair; after the last pair, end + 1 exceeds
  // the size and the loop stops.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t equals = pair.find('=');
    // A key without '=' counts as absent. A value that cannot be decoded becomes the single byte
    // 0x01, which differs from the empty string of an absent key.
    if (pair.substr(0, equals) == key && equals != std::string::npos)
      return PercentDecode(pair.substr(equals + 1), true).value_or("\x01");
    start = end + 1;
  }
  return "";
}

// One client's connection. Its steps run one after another on the stream's strand, so the members
// need no lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, HttpServer& server)
      : stream_(std::move(socket)), server_(server) {
    // Paired with the decrement in the destructor, so the count equals the number of living
    // Connection objects.
    server_.open_connections()++;
    beast::error_code ec;
    // The peer may already be gone; the error_code form then gives "?" as the address instead of
    // throwing.
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    address_ = ec ? "?" : peer.address().to_string();
  }
  ~Connection() { server_.open_connections()--; }

  void Start() {
    // Moves onto the stream's strand before the first read. This cannot be done in the
    // constructor, because shared_from_this needs an owning shared_ptr to exist.
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Connection::ReadHeader, shared_from_this()));
  }

 private:
  const HttpLimits& limits() const { return server_.limits(); }

  void ReadHeader() {
    // A Beast parser serves one message only, so each request gets a new one. buffer_ is kept, as
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(limits().header_bytes);
    parser_->body_limit(limits().body_bytes);
    // On a kept connection this also bounds how long the client may stay idle between requests.
    stream_.expires_after(limits().header_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code ec, size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::eof)
      return Close();
    if (ec == http::error::header_limit) return Fail(431, "the request's header is too large");
    // A Content-Length above the limit is already reported here, before any of the body is read.
    if (ec == http::error::body_limit) return Fail(413, TooLarge());
    if (ec) return Fail(400, "the request could not be read");

    const auto& request = parser_->get();
    if (request.method() == http::verb::post && Path() == "/api/runs") {
      // Nonzero means refused, with the seconds to wait. The check comes before the body is read,
      // and the connection closes after the answer because the unread body would otherwise be
      // parsed as the next request.
      if (const int wait = server_.rate_limit().Take(ClientAddress())) {
        Answer answer = ErrorAnswer(429, "too many runs from this address; wait a little");
        answer.retry_after = wait;
        return Send(std::move(answer), false);
      }
    }
    // A client that waits for leave to send its body gets it now.
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      // Shared with the handler below, since the message must live until the asynchronous write is
      // done.
      auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                       request.version());
      stream_.expires_after(limits().write_timeout);
      return http::async_write(stream_, *go_on,
                               [self = shared_from_this(), go_on](beast::error_code ec, size_t) {
                                 if (ec) return self->Close();
                                 self->ReadBody();
                               });
    }
    ReadBody();
  }

  // Whom a submission is counted for: the connection's address, or the
  // client a trusted proxy names (when it names a valid address).
  std::string ClientAddress() const {
    const auto& proxies = limits().trusted_proxies;
    // The forwarding headers count only when the direct peer is in the list; other clients could
    // write anything there.
    if (std::find(proxies.begin(), proxies.end(), address_) == proxies.end()) return address_;
    const auto& request = parser_->get();
    std::string named(request["X-Real-IP"]);
    if (named.empty()) {
      named = std::string(request["X-Forwarded-For"]);
      // Proxies append to the list, so the last entry is the one added by the nearest proxy: "a,
      // b" gives " b", trimmed below.
      if (const size_t comma = named.rfind(','); comma != std::string::npos) named = named.substr(comma + 1);
    }
    const size_t from = named.find_first_not_of(' ');
    const size_t to = named.find_last_not_of(' ');
    // A missing or blank header leaves "", which make_address rejects, so the result falls back to
    // address_.
    named = from == std::string::npos ? "" : named.substr(from, to - from + 1);
    beast::error_code ec;
    const asio::ip::address client = asio::ip::make_address(named, ec);
    // Formatting the parsed address gives different spellings of one IPv6 address the same key.
    return ec ? address_ : client.to_string();
  }

  void ReadBody() {
    // Replaces the header's deadline. Requests without a body pass through here too and complete
    // at once.
    stream_.expires_after(limits().body_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Connection::OnRequest, shared_from_this()));
  }

  std::string TooLarge() const {
    return "the body is larger than " + std::to_string(limits().body_bytes >> 10) + " KiB";
  }

  // The target's path, percent-decoded ("" when broken).
  std::string Path() const {
    // The query is cut off before decoding, so an encoded question mark stays part of the path.
    const std::string target(parser_->get().target());
    return PercentDecode(target.substr(0, target.find('?')), false).value_or("");
  }
  // Left encoded: QueryValue splits first and decodes afterwards, so an encoded '&' stays inside
  // its value.
  std::string Query() const {
    const std::string target(parser_->get().target());
    const size_t mark = target.find('?');
    return mark == std::string::npos ? "" : target.substr(mark + 1);
  }

  void OnRequest(beast::error_code ec, size_t) {
    if (ec == beast::error::timeout || ec == asio::error::connection_reset || ec == asio::error::eof ||
        ec == http::error::end_of_stream || ec == http::error::partial_message)
      return Close();
    if (ec == http::error::body_limit) return Fail(413, TooLarge());
    if (ec) return Fail(400, "the request could not be read");
    // The read's deadline must not run on while a worker prepares the answer; Write sets a new
    // one.
    stream_.expires_never();
    Route();
  }

  void Route() {
    auto& request = parser_->get();
    const std::string path = Path();
    // Read before the request's body is moved away, and passed along to decide whether Write
    // closes or reads on.
    const bool keep = request.keep_alive();
    const http::verb method = request.method();
    const bool read = method == http::verb::get || method == http::verb::head;
    WorldTable& table = server_.table();

    if (path == "/api/runs") {
      if (method != http::verb::post) return Send(NotAllowed("POST"), keep);
      // The answer comes from a worker thread; the connection waits for it
      // without a deadline of its own (the verifier has one).
      table.Submit(std::move(request.body()),
                   [self = shared_from_this(), keep](Answer answer) {
                     // The callback runs on a worker thread, so it posts to the strand before
                     // touching the connection. The captured self keeps the connection alive
                     // meanwhile.
                     asio::post(self->stream_.get_executor(), [self, keep, answer = std::move(answer)]() mutable {
                       self->Send(std::move(answer), keep);
                     });
                   });
      return;
    }
    // rfind at position 0 is a prefix test. The exact "/api/runs" was handled above; "/api/runs/"
    // plus an id comes here.
    if (path.rfind("/api/", 0) == 0) {
      if (!read) return Send(NotAllowed("GET, HEAD"), keep);
      const std::string query = Query();
      if (path == "/api/info") return Send(table.Info(), keep);
      if (path == "/api/table")
        return Send(table.Table(QueryValue(query, "set"), QueryValue(query, "limit"),
                                QueryValue(query, "offset")),
                    keep);
      const std::string jobs = "/api/jobs/";
      if (path.rfind(jobs, 0) == 0) return Send(table.Job(path.substr(jobs.size())), keep);
      const std::string runs = "/api/runs/";
      if (path.rfind(runs, 0) == 0) {
        const std::string rest = path.substr(runs.size());
        const std::string recording = "/recording";
        // Tested before the plain run: "12/recording" asks for the recording of "12", while "12"
        // alone asks for the run.
        if (rest.ends_with(recording))
          return Send(table.Recording(rest.substr(0, rest.size() - recording.size())), keep);
        return Send(table.Run(rest), keep);
      }
      return Send(ErrorAnswer(404, "no such API"), keep);
    }
    if (!read) return Send(NotAllowed("GET, HEAD"), keep);
    // An empty path means the target could not be decoded; it gets the 404 without a file lookup.
    std::optional<SiteFile> file = path.empty() ? std::nullopt : FindSiteFile(server_.site_dir(), path);
    if (!file) {
      Answer missing;
      missing.status = 404;
      missing.content_type = "text/plain; charset=utf-8";
      missing.body = "not found\n";
      return Send(std::move(missing), keep);
    }
    SendFile(*file, keep);
  }

  static Answer NotAllowed(const std::string& allowed) {
    Answer answer = ErrorAnswer(405, "this address takes " + allowed);
    return answer;
  }

  // Common headers of every answer.
  template <class Message>
  void Prepare(Message& response, bool keep) {
    response.set(http::field::server, "blokzap-server");
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep);
  }

  void Send(Answer answer, bool keep) {
    // 11 is Beast's number for HTTP/1.1, used if no parser exists yet.
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), parser_ ? parser_->get().version() : 11);
    Prepare(*response, keep);
    response->set(http::field::content_type, answer.content_type);
    response->set(http::field::cache_control, "no-cache");
    if (answer.retry_after > 0) response->set(http::field::retry_after, std::to_string(answer.retry_after));
    if (!answer.location.empty()) response->set(http::field::location, answer.location);
    if (!answer.download_name.empty())
      response->set(http::field::content_disposition,
                    "attachment; filename=\"" + answer.download_name + "\"");
    response->body() = std::move(answer.body);
    // Sets Content-Length from the body, so it must precede the clearing for HEAD: "not found\n"
    // still announces 10 bytes.
    response->prepare_payload();
    // HEAD: the header of the answer GET would have, with no body.
    if (parser_ && parser_->get().method() == http::verb::head) response->body().clear();
    Write(response, keep);
  }

  void SendFile(const SiteFile& file, bool keep) {
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(file.path.c_str(), beast::file_mode::scan, ec);
    if (ec) return Send(ErrorAnswer(404, "not found"), keep);
    // HEAD needs only the size of the opened file, so the length is set by hand on an empty body.
    if (parser_->get().method() == http::verb::head) {
      auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok,
                                                                         parser_->get().version());
      Prepare(*response, keep);
      response->set(http::field::content_type, file.content_type);
      response->set(http::field::cache_control, "no-cache");
      response->content_length(body.size());
      return Write(response, keep);
    }
    // The open file is move-only, so it is moved straight into the message; the two tuples build
    // body and header separately.
    auto response = std::make_shared<http::response<http::file_body>>(
        std::piecewise_construct, std::make_tuple(std::move(body)),
        std::make_tuple(http::status::ok, parser_->get().version()));
    Prepare(*response, keep);
    response->set(http::field::content_type, file.content_type);
    response->set(http::field::cache_control, "no-cache");
    response->prepare_payload();
    Write(response, keep);
  }

  template <class Response>
  void Write(const std::shared_ptr<Response>& response, bool keep) {
    stream_.expires_after(limits().write_timeout);
    // The handler holds the response because async_write only refers to it. ReadHeader replaces
    // the parser, so it may run only once the answer is out.
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, keep](beast::error_code ec, size_t) {
                        if (ec || !keep) return self->Close();
                        self->ReadHeader();
                      });
  }

  // An answer to a request that could not be read to its end: the
  // connection closes after it.
  void Fail(int status, const std::string& message) { Send(ErrorAnswer(status, message), false); }

  void Close() {
    beast::error_code ec;
    // Ends the sending side first; errors are ignored because the peer may have gone already.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer& server_;
  std::string address_;
};

}  // namespace

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& where, WorldTable& table,
                       std::string site_dir, HttpLimits limits)
    : io_(io),
      acceptor_(io),
      table_(table),
      site_dir_(std::move(site_dir)),
      limits_(limits),
      rate_limit_(limits.submissions_per_minute) {
  // These calls throw on failure, for example when the port is taken, so a constructed server is
  // listening. The address option works only if set before bind.
  acceptor_.open(where.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(where);
  acceptor_.listen(asio::socket_base::max_listen_connections);
  Accept();
}

HttpServer::~HttpServer() = default;

// With port 0 requested, this tells which port the system chose.
tcp::endpoint HttpServer::Endpoint() const { return acceptor_.local_endpoint(); }

void HttpServer::Stop() {
  beast::error_code ec;
  // Aborts the pending accept, whose handler then ends the loop. Connections already open carry
  // on.
  acceptor_.close(ec);
}

void HttpServer::Accept() {
  // The handler holds a plain this, so the server must exist until it has run.
  acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    // Any other accept error costs only that one socket; the loop goes on.
    if (!ec) {
      // With a limit of 2 and two living connections, the third gets the 503.
      if (open_connections_.load() >= limits_.max_connections) {
        // Full: a short answer if the socket takes it at once, then closed.
        static const char kBusy[] =
            "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n";
        ::send(socket.native_handle(), kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(std::move(socket), *this)->Start();
      }
    }
    Accept();
  });
}

}  // namespace bz::server
