#include "transfer/ProxySettings.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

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
  SetVariable("http_proxy", "http://" + std::string(300, 'h') + ":1/");
  EXPECT_FALSE(ReadSystemProxySettings().ProxyServer.has_value());
}

}  // namespace
}  // namespace korvel
