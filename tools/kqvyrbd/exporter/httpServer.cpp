#include "tools/kqvyrbd/exporter/httpServer.h"

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/kqvyrbd/toolErrors.h"

namespace kqvexilbdu::tool::watch {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// An answer to a request that could not be read goes out within this time, or not at all.
constexpr std::chrono::milliseconds kRefusalWriteTime{2000};

// The listening socket's address option. On POSIX SO_REUSEADDR lets a restarted exporter
// take its port while the last one's connections linger in TIME_WAIT, and a second
// listener on the port is still refused. On Windows SO_REUSEADDR would let a second
// exporter bind the port beside the first; SO_EXCLUSIVEADDRUSE refuses it.
#if defined(_WIN32)
using tListenAddressOption = net::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#else
using tListenAddressOption = net::socket_base::reuse_address;
#endif

int64_t nowTicks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

class tSession;

}  // namespace

// Sessions and handlers hold a plain pointer to the state: the state owns the io_context,
// whose destruction (after the threads are joined) destroys the sessions still queued in it,
// and the members they touch then are declared before it, so they outlive it.
struct tHttpServer::tState {
  tState(const tHttpLimits& limitsIn, tHttpHandler handlerIn)
      : limits(limitsIn), handler(std::move(handlerIn)), acceptor(net::make_strand(io)) {}

  void accept();
  tHttpReply handle(std::string_view path) const;
  // At the limit of connections: closes the connection that has waited longest for a
  // request (kept alive and idle, or trickling its head). False when every one is being
  // answered, and the new connection is refused.
  bool closeLongestWaiting();

  const tHttpLimits limits;
  const tHttpHandler handler;
  std::atomic<size_t> connections{0};
  std::atomic<uint64_t> answered{0};
  // Responses handed to a socket whose write has not ended yet: stop() lets them end (and
  // be counted) before it stops the threads, so a client that has its answer is counted.
  std::atomic<size_t> writing{0};
  std::atomic<uint64_t> refused{0};
  std::atomic<uint64_t> closedForRoom{0};
  std::atomic<bool> stopped{false};
  std::mutex sessionsMutex;         // guards sessions
  std::vector<tSession*> sessions;  // every session alive, each added and removed by itself
  net::io_context io;
  tcp::acceptor acceptor;
  std::vector<std::thread> threads;
};

// A handler that fails answers 500; the failure never reaches the server's threads.
tHttpReply tHttpServer::tState::handle(std::string_view path) const {
  try {
    return handler(path);
  } catch (const std::exception& error) {
    return {500, "text/plain; charset=utf-8", std::string("cannot answer: ") + error.what() + "\n"};
  }
}

namespace {

// A session waits for a request from `waitingSince_` (a steady-clock tick; kAnswering while
// it reads nothing). A server out of room marks the one waiting longest kEvicted and closes
// it on its strand; a request that arrives meanwhile is not answered.
class tSession : public std::enable_shared_from_this<tSession> {
 public:
  static constexpr int64_t kAnswering = 0;
  static constexpr int64_t kEvicted = -1;

  tSession(tcp::socket socket, tHttpServer::tState* state)
      : stream_(std::move(socket)), state_(state) {
    const std::lock_guard lock(state_->sessionsMutex);
    state_->sessions.push_back(this);
  }
  ~tSession() {
    {
      const std::lock_guard lock(state_->sessionsMutex);
      std::erase(state_->sessions, this);
    }
    state_->connections.fetch_sub(1);
  }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // The tick since which it waits for a request; kAnswering or kEvicted when it does not.
  int64_t waitingSince() const noexcept { return waitingSince_.load(); }

  // True when this call marked it for closing (it still waited since `since`): its strand
  // then closes it.
  bool evict(int64_t since) {
    if (!waitingSince_.compare_exchange_strong(since, kEvicted)) return false;
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
    return true;
  }

 private:
  void read() {
    // A connection whose request is here already waits for its answer, not for a request:
    // on a busy server a scrape's head may be in before its read is begun.
    const int64_t since = requestHeadArrived() ? kAnswering : nowTicks();
    int64_t waiting = waitingSince_.load();
    // A session marked for closing stays marked; its close is already on its strand.
    while (waiting != kEvicted && !waitingSince_.compare_exchange_weak(waiting, since)) {
    }
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(state_->limits.maxHeaderBytes));
    parser_->body_limit(0);  // GET and HEAD have no body; a request with one is refused
    stream_.expires_after(state_->limits.clientTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onRead(error); });
  }

  // Whether a whole request head has arrived: in the buffer, or (with nothing buffered) in
  // the socket, looked at without taking it. Only this session's strand reads its socket.
  bool requestHeadArrived() {
    constexpr std::string_view kHeadEnd = "\r\n\r\n";
    const net::const_buffer buffered = buffer_.data();
    const std::string_view held(static_cast<const char*>(buffered.data()), buffered.size());
    if (!held.empty()) return held.find(kHeadEnd) != std::string_view::npos;
    beast::error_code error;
    const size_t ready = stream_.socket().available(error);
    if (error || ready < kHeadEnd.size()) return false;
    std::array<char, 8192> peeked;
    const size_t count =
        stream_.socket().receive(net::buffer(peeked.data(), std::min(ready, peeked.size())),
                                 tcp::socket::message_peek, error);
    return !error &&
           std::string_view(peeked.data(), count).find(kHeadEnd) != std::string_view::npos;
  }

  void onRead(beast::error_code error) {
    if (waitingSince_.exchange(kAnswering) == kEvicted) return close();
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == net::error::operation_aborted || error == net::error::connection_reset ||
        error == net::error::eof) {
      return close();
    }
    if (error)
      return refuse(error == http::error::body_limit
                        ? http::status::payload_too_large
                        : (error == http::error::header_limit
                               ? http::status::request_header_fields_too_large
                               : http::status::bad_request));
    answer(parser_->get());
  }

  void answer(const http::request<http::empty_body>& request) {
    response_ = {};
    response_.version(request.version());
    response_.keep_alive(request.keep_alive());
    response_.set(http::field::server, "kqvyrbd");
    const bool head = request.method() == http::verb::head;
    if (!head && request.method() != http::verb::get) {
      response_.result(http::status::method_not_allowed);
      response_.set(http::field::allow, "GET, HEAD");
      response_.set(http::field::content_type, "text/plain; charset=utf-8");
      response_.body() = "Only GET and HEAD are answered here.\n";
    } else {
      const std::string_view target(request.target().data(), request.target().size());
      const std::string_view path = target.substr(0, target.find('?'));
      tHttpReply reply = state_->handle(path);
      response_.result(static_cast<http::status>(reply.status));
      response_.set(http::field::content_type, reply.contentType);
      response_.set(http::field::cache_control, "no-store");
      response_.body() = std::move(reply.body);
    }
    response_.prepare_payload();
    if (head) response_.body().clear();  // Content-Length stays that of the GET answer
    write(head, state_->limits.clientTimeout);
  }

  void refuse(http::status status) {
    response_ = {};
    response_.result(status);
    response_.version(11);
    response_.keep_alive(false);
    response_.set(http::field::content_type, "text/plain; charset=utf-8");
    response_.body() = std::string(http::obsolete_reason(status)) + "\n";
    response_.prepare_payload();
    write(false, kRefusalWriteTime);
  }

  void write(bool head, std::chrono::milliseconds limit) {
    stream_.expires_after(limit);
    auto serializer = std::make_shared<http::response_serializer<http::string_body>>(response_);
    if (head) serializer->split(true);
    state_->writing.fetch_add(1);
    auto done = [self = shared_from_this(), serializer](beast::error_code error, size_t) {
      self->onWrite(error);
      self->state_->writing.fetch_sub(1);
    };
    if (head) {
      http::async_write_header(stream_, *serializer, std::move(done));
    } else {
      http::async_write(stream_, *serializer, std::move(done));
    }
  }

  void onWrite(beast::error_code error) {
    if (error) return close();
    state_->answered.fetch_add(1);
    if (!response_.keep_alive() || state_->stopped.load()) return close();
    read();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{8192};
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
  tHttpServer::tState* state_;
  std::atomic<int64_t> waitingSince_{kAnswering};
};

}  // namespace

bool tHttpServer::tState::closeLongestWaiting() {
  // Released after the lock: a session's last owner may be this one, and its destructor
  // takes the lock. So the session is chosen by its pointer and owned only once chosen.
  std::shared_ptr<tSession> longest;
  int64_t since = 0;
  {
    const std::lock_guard lock(sessionsMutex);
    tSession* chosen = nullptr;
    for (tSession* session : sessions) {
      const int64_t waiting = session->waitingSince();
      if (waiting <= tSession::kAnswering || (chosen != nullptr && waiting >= since)) continue;
      chosen = session;
      since = waiting;
    }
    if (chosen == nullptr) return false;
    longest = chosen->weak_from_this().lock();
  }
  // A session whose last owner is gone is being destroyed: its room is coming back.
  if (!longest) return true;
  if (!longest->evict(since)) return false;
  closedForRoom.fetch_add(1);
  return true;
}

void tHttpServer::tState::accept() {
  acceptor.async_accept(net::make_strand(io),
                        [self = this](beast::error_code error, tcp::socket socket) {
                          if (error == net::error::operation_aborted || self->stopped.load())
                            return;
                          if (!error) {
                            // The connection closed for room counts until it is gone.
                            if (self->connections.fetch_add(1) >= self->limits.maxConnections &&
                                !self->closeLongestWaiting()) {
                              self->connections.fetch_sub(1);
                              self->refused.fetch_add(1);
                              beast::error_code ignored;
                              socket.close(ignored);
                            } else {
                              std::make_shared<tSession>(std::move(socket), self)->start();
                            }
                          }
                          self->accept();
                        });
}

bool parseListenAddress(std::string_view text, tListenAddress& address, std::string& problem) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t end = text.find("]:");
    if (end == std::string_view::npos) {
      problem = "an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    host = text.substr(1, end - 1);
    port = text.substr(end + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || text.find(':') != colon) {
      problem = "write ADDRESS:PORT, for example 127.0.0.1:10177 ([ADDRESS]:PORT for IPv6)";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) {
    problem = "the address is missing: 127.0.0.1 for this host only, 0.0.0.0 for every network";
    return false;
  }
  unsigned number = 0;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() ||
      number > 65535) {
    problem = "the port must be a number from 0 to 65535";
    return false;
  }
  const std::string name = host == "localhost" ? "127.0.0.1" : std::string(host);
  beast::error_code error;
  net::ip::make_address(name, error);
  if (error) {
    problem = "the address must be numeric (or localhost), not '" + std::string(host) + "'";
    return false;
  }
  address.host = name;
  address.port = static_cast<uint16_t>(number);
  return true;
}

tHttpServer::tHttpServer(const tListenAddress& address, const tHttpLimits& limits,
                         tHttpHandler handler)
    : state_(std::make_unique<tState>(limits, std::move(handler))) {
  const tcp::endpoint endpoint(net::ip::make_address(address.host), address.port);
  beast::error_code error;
  state_->acceptor.open(endpoint.protocol(), error);
  if (!error) state_->acceptor.set_option(tListenAddressOption(true), error);
  if (!error) state_->acceptor.bind(endpoint, error);
  if (!error) state_->acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    throw tToolError("cannot listen on " + address.host + ":" + std::to_string(address.port) +
                     ": " + error.message());
  }
  state_->accept();
  for (unsigned thread = 0; thread < std::max(1u, limits.threads); ++thread) {
    state_->threads.emplace_back([state = state_.get()] { state->io.run(); });
  }
}

tHttpServer::~tHttpServer() { stop(); }

void tHttpServer::stop() {
  if (state_->stopped.exchange(true)) return;
  net::post(state_->acceptor.get_executor(), [state = state_.get()] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
  });
  // Writes already under way usually end at once; a client that stalls one cannot hold the
  // end back for more than two seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (state_->writing.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state_->io.stop();
  for (std::thread& thread : state_->threads) thread.join();
}

uint16_t tHttpServer::port() const noexcept {
  beast::error_code error;
  const auto endpoint = state_->acceptor.local_endpoint(error);
  return error ? 0 : endpoint.port();
}

std::string tHttpServer::url() const {
  beast::error_code error;
  const auto endpoint = state_->acceptor.local_endpoint(error);
  const std::string host = endpoint.address().to_string();
  const std::string shown = endpoint.address().is_v6() ? "[" + host + "]" : host;
  return "http://" + shown + ":" + std::to_string(endpoint.port()) + "/";
}

uint64_t tHttpServer::requestsAnswered() const noexcept { return state_->answered.load(); }
uint64_t tHttpServer::connectionsRefused() const noexcept { return state_->refused.load(); }
uint64_t tHttpServer::connectionsClosedForRoom() const noexcept {
  return state_->closedForRoom.load();
}

}  // namespace kqvexilbdu::tool::watch
