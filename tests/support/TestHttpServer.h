// An in-process HTTP server on a free loopback port for transfer tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace korvel::test {

class TestHttpServer {
 public:
  TestHttpServer() {
    // Counted before the handler runs, so a count is complete once the client has its answer.
    Server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(m_mutex);
      ++m_hits[request.path];
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~TestHttpServer() { Stop(); }

  // Register handlers on Server first, then start.
  void Start() {
    m_port = Server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("test server cannot bind");
    // The socket already listens after binding: early requests wait in its backlog.
    m_thread = std::thread([this] { Server.listen_after_bind(); });
    // stop() before the loop runs would be lost and leave the loop running for ever.
    while (!Server.is_running()) std::this_thread::yield();
  }
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_released.notify_all();
    if (m_thread.joinable()) {
      Server.stop();
      m_thread.join();
    }
  }
  // Blocks a handler until the server stops (a stalled body).
  void HoldUntilStopped() {
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_stopping; });
  }

  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  int Port() const { return m_port; }
  // Requests that reached a path.
  int Hits(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_hits[path];
  }
  int TotalHits() {
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const auto& [path, count] : m_hits) total += count;
    return total;
  }

  httplib::Server Server;

 private:
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_stopping = false;
  std::map<std::string, int> m_hits;
};

// An HTTP date (IMF-fixdate) as a server writes it into Date and Last-Modified; the tests run in
// the C locale.
inline std::string HttpDate(std::time_t time) {
  std::tm parts{};
  char text[40];
  ::gmtime_r(&time, &parts);
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

}  // namespace korvel::test
