// The refresh cycle behind a proxy that demands a log-in: a refused password is asked for again
// at the next refresh, not only after a restart.
#include <gtest/gtest.h>

#include "app/TRefreshCycle.h"
#include "app_test_support.h"
#include "common/MessageTexts.h"
#include "support/ScriptedProxyPrompt.h"
#include "support/TinyproxyServer.h"
#include "transfer/TProxyServer.h"

namespace korvel::test {
namespace {

// Sends the controller's HTTP traffic through a local tinyproxy. The environment and the installed
// prompt would outlast a test, so TearDown() undoes both.
class RefreshCycleProxyTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ASSERT_TRUE(m_proxy.Start()) << "tinyproxy is required for the proxy tests";
    // Other spellings could compete with http_proxy, and a no_proxy entry could let requests go
    // round the proxy.
    for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
      SetVariable(name, std::nullopt);
    }
    SetVariable("http_proxy", m_proxy.Url());
    // Comes after the variables, so that no instance set up under the former settings carries on;
    // TearDown() keeps the same order.
    TProxyServer::ResetInstanceForTesting();
  }
  void TearDown() override {
    InstallProxyCredentialsPrompt(nullptr);
    ControllerTest::TearDown();
    SetVariable("http_proxy", std::nullopt);
    TProxyServer::ResetInstanceForTesting();
  }
  // One refresh as the Refresh button starts it, waited for to its end.
  void RefreshAndWait() {
    Controller().Refresh();
    // If the refresh was refused, the state is already rsStandby and the wait ends at once, so the
    // caller must check the outcome itself.
    ASSERT_TRUE(
        PumpUntil([this] { return Controller().KorvelServerManager().RunState() == rsStandby; }));
  }

 private:
  TinyproxyServer m_proxy{Root()};
};

TEST_F(RefreshCycleProxyTest, AWrongPasswordIsAskedForAgainAtTheNextRefresh) {
  Serve("KorvelApps.xml", CatalogueXml({{"KORVEL Connect", {"0.0.0.0"}}}));
  Serve("probe", "up");
  auto prompt = std::make_shared<ScriptedProxyPrompt>("korvel", "wrong");
  // Queued as the second answer, so it is given only if the prompt is asked again.
  prompt->Then(TinyproxyServer::kUser, TinyproxyServer::kPassword);
  InstallProxyCredentialsPrompt(prompt);
  // Keeps GoMode() from starting a download, so the two refreshes below are the first and the
  // second.
  SetFlag("AUTOREFRESH_OFF");
  TMainController& controller = Controller();
  controller.GoMode(runBasic);

  RefreshAndWait();
  EXPECT_EQ(prompt->Calls, 1);
  EXPECT_EQ(controller.KorvelServerManager().DownloadState, dsFailed);
  const auto boxes = presenter->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text.rfind(MessageTexts().ProxyConnectionFailed, 0), 0u) << boxes[0].Text;
  // The request stopped at the proxy and never got to the server.
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 0);

  presenter->Clear();
  RefreshAndWait();
  EXPECT_EQ(prompt->Calls, 2);
  EXPECT_EQ(controller.KorvelServerManager().DownloadState, dsSuccessful);
  EXPECT_TRUE(presenter->Boxes().empty());
  EXPECT_EQ(server.Hits("/KorvelApps.xml"), 1);
  EXPECT_EQ(view.FrameNames(), std::vector<std::string>{"KORVEL Connect"});
}

}  // namespace
}  // namespace korvel::test
