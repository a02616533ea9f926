// A small HTTP/1.1 server for the exporter, on Boost.Beast: a fixed number of threads, a
// bounded number of connections, one time limit on each request (a client that sends
// nothing or sends slowly is cut off), a limit on the request's head and no request body.
// At the limit of connections a new one takes the place of the one that has waited longest
// for a request (an idle kept-alive connection, or one trickling its request), so clients
// that hold connections cannot keep a scraper out: a scrape sends its request at once.
// It answers GET and HEAD through one handler and everything else with 405.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kqvexilbdu::tool::watch {

struct tHttpLimits {
  unsigned threads = 2;  // threads that parse requests and run the handler
  // At the limit a new connection closes the one waiting longest for a request; it is
  // refused only while every connection is being answered.
  size_t maxConnections = 64;
  size_t maxHeaderBytes = 8192;  // request line and headers together
  // From the connection (or the last answer) to the end of the next request's head: covers
  // idle connections and clients that trickle their request.
  std::chrono::milliseconds clientTimeout{10000};
};

struct tHttpReply {
  unsigned status = 200;
  std::string contentType;
  std::string body;
};

// The handler sees the path without its query; it runs on the server's threads, several at
// once.
using tHttpHandler = std::function<tHttpReply(std::string_view path)>;

// "127.0.0.1:10177", "[::1]:10177", "0.0.0.0:10177", "localhost:10177": the address must be
// numeric (or localhost, the loopback address). False with a message for anything else.
struct tListenAddress {
  std::string host;
  uint16_t port = 0;
};
bool parseListenAddress(std::string_view text, tListenAddress& address, std::string& problem);

class tHttpServer {
 public:
  // Binds and starts listening. Throws tToolError when the address cannot be bound.
  tHttpServer(const tListenAddress& address, const tHttpLimits& limits, tHttpHandler handler);
  ~tHttpServer();  // stops
  tHttpServer(const tHttpServer&) = delete;
  tHttpServer& operator=(const tHttpServer&) = delete;

  // The port bound (the system's choice for port 0).
  uint16_t port() const noexcept;
  // "http://127.0.0.1:10177/", "http://[::1]:10177/".
  std::string url() const;
  // Closes the listener and every connection and joins the threads.
  void stop();

  uint64_t requestsAnswered() const noexcept;
  uint64_t connectionsRefused() const noexcept;
  uint64_t connectionsClosedForRoom() const noexcept;  // waiting ones closed for a new one

  struct tState;  // httpServer.cpp: the io_context, the listener, the threads and counters

 private:
  std::unique_ptr<tState> state_;
};

}  // namespace kqvexilbdu::tool::watch
