/*
 * Checks how proxy settings become a server, a port and an account. Settings structs and proxy
 * texts are passed in directly at first; the SystemProxyTest cases then set environment variables
 * and read them back. The text ties the steps together: the environment is turned into
 * "http=p1:8080;https=p2:8443", from which one entry is picked and split at its port. Credentials
 * travel separately, through ReadSystemProxyAccount.
 */
#include "transfer/ProxySettings.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

// A missing switch counts as on when there is text, but an explicit 0 turns the proxy off. Blank
// text or unreadable settings override a switch of 1.
TEST(ProxySettings, SwitchAndTextDecideWhetherTheProxyIsOn) {
  struct Case {
    bool readable;
    std::optional<std::string> server;
    std::optional<std::uint32_t> enable;
    bool expected;
  } cases[] = {
      {true, "p1:8080", std::nullopt, true},  {true, "p1:8080", 1u, true}, {true, "p1:8080", 0u, false},
      {true, "   ", 1u, false},               {true, std::nullopt, 1u, false}, {false, "p1:8080", 1u, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProxyEnabledFromSettings(TSystemProxySettings{c.readable, c.server, c.enable}), c.expected)
        << c.server.value_or("<none>");
  }
}

// A port that is not a number becomes 0 and keeps the server. The "socks=" prefix is not stripped,
// so it stays in the server name.
TEST(ProxySettings, ProxyTextGivesServerAndPort) {
  struct Case {
    std::string text, server;
    std::int32_t port;
  } cases[] = {
      {"http=p1:8080;https=p2:8443", "p1", 8080},
      {"https=p2:8443;ftp=p3:21", "p2", 8443},
      {"p4:3128", "p4", 3128},
      {"p4:x", "p4", 0},
      {"socks=s1:1080", "socks=s1", 1080},
      {"p5", "", 0},  // no port: nothing is taken
  };
  for (const auto& c : cases) {
    std::string server;
    std::int32_t port = 0;
    SplitHostPort(ClassifyProxyList(c.text), server, port);
    EXPECT_EQ(server, c.server) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

class SystemProxyTest : public test::HermeticTest {};

TEST_F(SystemProxyTest, EnvironmentVariablesBecomeTheProxyText) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) SetVariable(name, std::nullopt);
  EXPECT_FALSE(ProxyEnabledFromSettings(ReadSystemProxySettings()));
  SetVariable("http_proxy", "http://user:secret@p1:8080/");
  SetVariable("HTTPS_PROXY", "p2:8443");
  const TSystemProxySettings settings = ReadSystemProxySettings();
  EXPECT_EQ(settings.ProxyServer.value_or(""), "http=p1:8080;https=p2:8443");
  EXPECT_TRUE(ProxyEnabledFromSettings(settings));
  // The overlong host leaves no proxy text at all, even though HTTPS_PROXY is still set.
  SetVariable("http_proxy", "http://" + std::string(300, 'h') + ":1/");
  EXPECT_FALSE(ReadSystemProxySettings().ProxyServer.has_value());
}

// An http proxy without an account does not borrow the https one. The last "@" ends the account,
// so "user:p@ss@p1:8080" gives "p@ss".
TEST_F(SystemProxyTest, AccountComesFromTheVariableOfTheProxyInUse) {
  struct Case {
    std::optional<std::string> http, https;
    std::optional<std::string> user, password;
  } cases[] = {
      {"http://user:secret@p1:8080/", std::nullopt, "user", "secret"},
      {"http://us%65r:p%40ss%3Aw%rd@p1:8080", std::nullopt, "user", "p@ss:w%rd"},
      {"user:p@ss@p1:8080", std::nullopt, "user", "p@ss"},
      {"http://user@p1:8080", std::nullopt, "user", ""},
      {"http://p1:8080", "http://other:x@p2:8443", std::nullopt, std::nullopt},
      {std::nullopt, "http://other:x@p2:8443", "other", "x"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const char* name : {"HTTP_PROXY", "HTTPS_PROXY"}) SetVariable(name, std::nullopt);
  for (const Case& c : cases) {
    SetVariable("http_proxy", c.http);
    SetVariable("https_proxy", c.https);
    const std::optional<TProxyAccount> account = ReadSystemProxyAccount();
    const std::string label = c.http.value_or("-") + " " + c.https.value_or("-");
    // Stops on a mismatch, because the dereferences of c.user and c.password below rely on both
    // being set whenever an account exists.
    ASSERT_EQ(account.has_value(), c.user.has_value()) << label;
    if (!account) continue;
    EXPECT_EQ(account->UserName, *c.user) << label;
    EXPECT_EQ(account->Password, *c.password) << label;
  }
  // The account never reaches the proxy text.
  SetVariable("http_proxy", "http://user:secret@p1:8080/");
  EXPECT_EQ(ReadSystemProxySettings().ProxyServer.value_or(""), "http=p1:8080");
}

// Hex digits of either case are accepted, and "+" stays a plus rather than becoming a space.
TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"p%40ss", "p@ss"}, {"%3a%3A", "::"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz", "%zz"}, {"a+b", "a+b"}, {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(PercentDecode(text), expected) << text;
}

}  // namespace
}  // namespace korvel
