#include "platform/Connection.h"

#include "support/TestEnvironment.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace korvel {
namespace {

using test::HermeticTest;

// An in-process server on a free loopback port that answers /status/<code> with that status.
class StatusServer {
 public:
  StatusServer() {
    m_server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content(std::string(100000, 'x'), "text/plain");
    });
    // Bound and listening from here on: early connections wait in the backlog.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is a no-op until the loop runs, so the destructor must not race ahead of it.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StatusServer() {
    m_server.stop();
    m_thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  int Port() const { return m_port; }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

class ConnectionTest : public HermeticTest {};

TEST_F(ConnectionTest, ProbeCountsOnlyStatusesFrom400To505AsFailure) {
  StatusServer server;
  ASSERT_GT(server.Port(), 0);
  const std::pair<int, bool> cases[] = {{200, true}, {204, true}, {302, true}, {399, true}, {400, false},
                                        {404, false}, {500, false}, {505, false}, {506, true}, {599, true}};
  for (const auto& [status, expected] : cases) {
    EXPECT_EQ(ProbeUrl(server.Url("/status/" + std::to_string(status))), expected) << status;
  }
}

TEST_F(ConnectionTest, ProbeIgnoresTheProxyOfTheEnvironment) {
  StatusServer server;
  // A proxy that does not exist: the probe would fail if it went through it.
  SetVariable("http_proxy", "http://127.0.0.1:1");
  SetVariable("HTTP_PROXY", "http://127.0.0.1:1");
  SetVariable("no_proxy", std::nullopt);
  SetVariable("NO_PROXY", std::nullopt);
  EXPECT_TRUE(ProbeUrl(server.Url("/status/200")));
}

TEST_F(ConnectionTest, ProbeTransportFailuresThrow) {
  int freePort = 0;
  {
    StatusServer closed;
    freePort = closed.Port();
  }
  EXPECT_THROW(ProbeUrl("http://127.0.0.1:" + std::to_string(freePort) + "/"), std::runtime_error);
  EXPECT_THROW(ProbeUrl("not an address"), std::runtime_error);
  EXPECT_THROW(ProbeUrl("file:///etc/passwd"), std::runtime_error);
}

TEST_F(ConnectionTest, TheEnvironmentOverridesTheConnectionState) {
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
  EXPECT_FALSE(HasActiveConnection());
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  EXPECT_TRUE(HasActiveConnection());
}

}  // namespace
}  // namespace korvel
