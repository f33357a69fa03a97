/*
 * Exercises the connection check and the download result messages without the real network or real
 * message boxes. The connection test steers the checked code through two environment variables:
 * one sets the reported connection state, the other the address to probe, which points at a local
 * server that answers with the status named in the path. The download test passes in result codes
 * and reads back from the recording presenter which box, if any, was shown.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"
#include "config/NetworkUtils.h"
#include "support/TestEnvironment.h"
#include "support/ScopedRecordingPresenter.h"

namespace korvel {
namespace {

// Answers /status/<code> with that status, on a free loopback port.
class StatusServer {
 public:
  StatusServer() {
    m_server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("probe", "text/plain");
    });
    // Binding happens before the thread starts, so the port is known and Url() can be used as soon
    // as the constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
  }
  ~StatusServer() {
    // stop() makes listen_after_bind return, which lets the join finish.
    m_server.stop();
    m_thread.join();
  }
  std::string Url(int status) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/status/" + std::to_string(status);
  }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

class NetworkUtilsTest : public test::HermeticTest {
 protected:
  test::ScopedRecordingPresenter m_presenter;
};

TEST_F(NetworkUtilsTest, WithoutAConnectionTheProbeDecides) {
  StatusServer server;
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "absent");
  // 506 counts as available although it is an error status, so a failing probe is not simply any
  // status from 400 up.
  const std::pair<int, bool> cases[] = {{200, true}, {404, false}, {505, false}, {506, true}};
  for (const auto& [status, expected] : cases) {
    SetVariable("KORVEL_PROBE_URL", server.Url(status));
    EXPECT_EQ(IsInternetAvailable(), expected) << status;
  }
  // A probe that gets no answer at all does not prove the network is down.
  SetVariable("KORVEL_PROBE_URL", "http://127.0.0.1:1/");
  EXPECT_TRUE(IsInternetAvailable());

  // A reported connection is believed without probing.
  SetVariable("KORVEL_TEST_CONNECTION_STATE", "present");
  // The probe would answer 404, which gave false above, so true here can only come from the
  // reported state.
  SetVariable("KORVEL_PROBE_URL", server.Url(404));
  EXPECT_TRUE(IsInternetAvailable());
}

TEST_F(NetworkUtilsTest, DownloadResultsWarnOnlyForTheKnownFailures) {
  const std::string proxy =
      "The attempt to connect through proxy server has failed.\r\n\r\nPlease refresh the "
      "contents and provide the required authentication for the proxy server.";
  const struct {
    int code;
    bool result;
    std::string text;
  } cases[] = {
      {1, true, ""},
      {0, false,
       "Could not retrieve a needed file for this version.\r\n\r\nPlease refresh your content "
       "and try again, or contact Korvel support."},
      {-1, false,
       "The attempt to connect to the server has failed.\r\n\r\nPlease check your Internet "
       "connection and try again. If you are connected and this problem still occurs, please "
       "contact Korvel support."},
      {-2, false, ""},
      {-3, false, ""},
      {-4, false, proxy},
      {-5, false, ""},
      {7, false, ""},
  };
  for (const auto& c : cases) {
    // The presenter is shared by the whole table, so boxes of an earlier code would be counted
    // again.
    m_presenter->Clear();
    EXPECT_EQ(ReportDownloadResult(c.code), c.result) << c.code;
    if (c.text.empty()) {
      EXPECT_EQ(m_presenter->Count(), 0u) << c.code;
      continue;
    }
    ASSERT_EQ(m_presenter->Count(), 1u) << c.code;
    const TRecordedBox box = m_presenter->Boxes()[0];
    EXPECT_EQ(box.Text, c.text);
    EXPECT_EQ(box.Caption, "KORVEL Connect");
    // The mask 0xF0 keeps only the icon bits of the style.
    EXPECT_EQ(box.Style & 0xF0u, MB_ICONEXCLAMATION) << c.code;
  }
}

}  // namespace
}  // namespace korvel
