#include "transfer/TProxyServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/LoopbackPorts.h"
#include "support/ScriptedProxyPrompt.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "transfer/DownloadTask.h"
#include "transfer/PartFiles.h"
#include "transfer/TProxyCredentialsPrompt.h"

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";

using FixedPrompt = test::ScriptedProxyPrompt;

// A real proxy that demands Basic authentication (user "korvel", password "s3cret").
class ProxyServerTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTinyproxy)) << "tinyproxy is required for the proxy tests";
    server.Server.Get("/files/ok.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("through the proxy", "text/plain");
    });
    server.Server.Get("/files/endless.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](size_t, httplib::DataSink& sink) {
                                         static const std::string block(64 * 1024, 'x');
                                         return sink.write(block.data(), block.size());
                                       });
    });
    server.Server.Get("/files/private.txt",
                      [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    server.Server.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("up", "text/plain");
    });
    server.Start();
    // A port found free can be taken by a parallel test before tinyproxy binds it: then
    // tinyproxy ends at once, and we try again on another port.
    for (int attempt = 0; attempt < 5 && proxyPid <= 0; ++attempt) StartProxy();
    ASSERT_GT(proxyPid, 0) << "tinyproxy did not start";
    for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
      SetVariable(name, std::nullopt);
    SetVariable("KORVEL_PROBE_URL", server.Url("/probe"));
    target = (Root() / "file.txt").string();
  }
  // Starts tinyproxy on a free port; leaves proxyPid at -1 when it ended at start.
  void StartProxy() {
    proxyPort = test::FindFreeLoopbackPort();
    const fs::path config = Root() / "tinyproxy.conf";
    test::WriteTextFile(
        config, "Port " + std::to_string(proxyPort) +
                    "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nBasicAuth korvel s3cret\n"
                    "LogLevel Critical\nMaxClients 20\n");
    const std::string configPath = config.string();
    char* argv[] = {const_cast<char*>(kTinyproxy), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>(configPath.c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, kTinyproxy, nullptr, nullptr, argv, environ), 0);
    if (test::WaitForLoopbackPort(proxyPort, pid)) {
      proxyPid = pid;
    } else if (::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void TearDown() override {
    InstallProxyCredentialsPrompt(nullptr);
    if (proxyPid > 0) {
      // As TinyproxyServer does: a SIGTERM between the turns of tinyproxy's loop can go unseen.
      ::kill(proxyPid, SIGKILL);
      ::waitpid(proxyPid, nullptr, 0);
    }
    SetVariable("http_proxy", std::nullopt);
    TProxyServer::ResetInstanceForTesting();
  }
  void UseProxy(const std::string& text) {
    SetVariable("http_proxy", text);
    TProxyServer::ResetInstanceForTesting();
  }
  std::shared_ptr<FixedPrompt> Prompt(const std::string& user, const std::string& password) {
    auto prompt = std::make_shared<FixedPrompt>(user, password);
    InstallProxyCredentialsPrompt(prompt);
    return prompt;
  }
  int Download() {
    TCredentials credentials;
    credentials.ServerAddress = server.Url("/files/");
    return DownloadToFile(OneFileLock(), credentials, "ok.txt", target);
  }

  test::TestHttpServer server;
  int proxyPort = 0;
  pid_t proxyPid = -1;
  std::string target;
};

TEST_F(ProxyServerTest, CredentialsFromThePromptAreUsed) {
  UseProxy("http://127.0.0.1:" + std::to_string(proxyPort));
  auto prompt = Prompt("korvel", "s3cret");
  EXPECT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(test::ReadTextFile(target), "through the proxy");
  EXPECT_EQ(prompt->Calls, 1);
  EXPECT_EQ(TProxyServer::GetInstance().ProxyInfo().Server, "127.0.0.1");
  EXPECT_EQ(TProxyServer::GetInstance().ProxyInfo().Port, proxyPort);
  // Asked once: the server is resolved now.
  EXPECT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(prompt->Calls, 1);
  // A missing file through the proxy is "not found", with nothing left.
  TCredentials credentials;
  credentials.ServerAddress = server.Url("/files/");
  EXPECT_EQ(DownloadToFile(OneFileLock(), credentials, "none.txt", target), kDownloadNotFetched);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ProxyServerTest, RefusedOrMissingCredentialsFailAuthentication) {
  UseProxy("http://127.0.0.1:" + std::to_string(proxyPort));
  // No prompt installed: the dialog counts as dismissed and no account at all is sent.
  EXPECT_EQ(Download(), kDownloadProxyAuthFailed);
  EXPECT_EQ(TProxyServer::GetInstance().ProxyInfo().UserName, "");
  EXPECT_EQ(TProxyServer::GetInstance().ProxyInfo().Password, "");
  UseProxy("http://127.0.0.1:" + std::to_string(proxyPort));
  auto prompt = Prompt("korvel", "wrong");
  EXPECT_EQ(Download(), kDownloadProxyAuthFailed);
  EXPECT_EQ(prompt->Calls, 1);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(server.Hits("/files/ok.txt"), 0);
}

// What a refresh does first: after a refused log-in it asks again, as often as it is refused or
// dismissed, and an accepted one is not asked for again. Downloads never ask on their own once
// the proxy is known, so one refresh brings one dialog, not one per file.
TEST_F(ProxyServerTest, ARefusedLogInIsAskedForAgainOnTheNextRefresh) {
  UseProxy("http://127.0.0.1:" + std::to_string(proxyPort));
  auto prompt = Prompt("korvel", "wrong");
  prompt->Then("", "").Then("korvel", "s3cret");
  TProxyServer& proxy = TProxyServer::GetInstance();

  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(prompt->Calls, 1);
  EXPECT_EQ(Download(), kDownloadProxyAuthFailed);
  EXPECT_EQ(Download(), kDownloadProxyAuthFailed);
  EXPECT_EQ(prompt->Calls, 1);

  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(prompt->Calls, 2) << "asked again after the wrong password";
  EXPECT_EQ(Download(), kDownloadProxyAuthFailed);

  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(prompt->Calls, 3) << "asked again after the dismissed dialog";
  EXPECT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(test::ReadTextFile(target), "through the proxy");

  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(prompt->Calls, 3);
  EXPECT_EQ(server.Hits("/files/ok.txt"), 1);
}

// A server behind the proxy that demands its own log-in also fails with -4; the proxy itself
// accepted the account, so nobody is asked for the proxy's again.
TEST_F(ProxyServerTest, AServersOwnLogInDoesNotBringTheProxyDialogBack) {
  UseProxy("http://127.0.0.1:" + std::to_string(proxyPort));
  auto prompt = Prompt("korvel", "s3cret");
  TProxyServer& proxy = TProxyServer::GetInstance();
  proxy.EnsureProxyServerSettings();
  TCredentials credentials;
  credentials.ServerAddress = server.Url("/files/");
  EXPECT_EQ(DownloadToFile(OneFileLock(), credentials, "private.txt", target),
            kDownloadProxyAuthFailed);
  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(prompt->Calls, 1);
  EXPECT_EQ(Download(), kDownloadFetched);
}

TEST_F(ProxyServerTest, AccountInTheProxyVariableIsUsedWithoutAsking) {
  const std::string hostPort = "@127.0.0.1:" + std::to_string(proxyPort);
  struct Case {
    const char* account;
    int expected;
  } cases[] = {
      {"korvel:s3cret", kDownloadFetched},
      // Percent-encoded as a URL writes it ("s3cret" with two characters escaped).
      {"korvel:s%33cr%65t", kDownloadFetched},
      {"korvel:wrong", kDownloadProxyAuthFailed},
      {"korvel", kDownloadProxyAuthFailed},
  };
  for (const Case& c : cases) {
    UseProxy(std::string("http://") + c.account + hostPort);
    EXPECT_EQ(Download(), c.expected) << c.account;
    EXPECT_EQ(fs::exists(target), c.expected == kDownloadFetched) << c.account;
  }
  EXPECT_EQ(server.Hits("/files/ok.txt"), 2);
}

TEST_F(ProxyServerTest, BodyPastItsSizeStopsThereThroughTheProxyToo) {
  UseProxy("http://korvel:s3cret@127.0.0.1:" + std::to_string(proxyPort));
  TCredentials credentials;
  credentials.ServerAddress = server.Url("/files/");
  EXPECT_EQ(DownloadToFile(OneFileLock(), credentials, "endless.bin", target, nullptr, 1000),
            kDownloadOtherFailure);
  EXPECT_FALSE(fs::exists(target));
  for (const auto& entry : fs::directory_iterator(Root())) {
    EXPECT_FALSE(IsPartFileName(entry.path().filename().string())) << entry.path();
  }
}

TEST_F(ProxyServerTest, PromptAnswerReplacesARefusedAccountOfTheVariable) {
  UseProxy("http://korvel:wrong@127.0.0.1:" + std::to_string(proxyPort));
  auto prompt = Prompt("korvel", "s3cret");
  EXPECT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(prompt->Calls, 1);
}

TEST_F(ProxyServerTest, SwitchedOffProxyRefusesWithoutTraffic) {
  SetVariable("http_proxy", std::nullopt);
  TProxyServer::ResetInstanceForTesting();
  TProxyServer& proxy = TProxyServer::GetInstance();
  EXPECT_FALSE(proxy.IsProxyServerEnabled());
  EXPECT_EQ(proxy.DownloadFile(server.Url("/files/ok.txt"), target), -4);
  EXPECT_EQ(server.TotalHits(), 0);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(ProxyServerTest, ProxyTextWithoutPortRepeatsDiscovery) {
  UseProxy("p5");
  auto prompt = Prompt("korvel", "s3cret");
  TProxyServer& proxy = TProxyServer::GetInstance();
  ASSERT_TRUE(proxy.IsProxyServerEnabled());
  proxy.EnsureProxyServerSettings();
  proxy.EnsureProxyServerSettings();
  EXPECT_EQ(proxy.ProxyInfo().Server, "");
  // Unresolved, the probe goes out directly, finds no log-in demanded and asks nobody.
  EXPECT_EQ(server.Hits("/probe"), 2);
  EXPECT_EQ(prompt->Calls, 0);
}

}  // namespace
}  // namespace korvel
