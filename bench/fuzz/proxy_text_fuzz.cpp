// The proxy setting: the two proxy variables (NUL-separated in the input) as the system
// setting and its account read them, and any text through the rules that pick server and port.
#include "FuzzInput.h"
#include "transfer/ProxySettings.h"

#include <cstdlib>

namespace {

void ClassifyAndSplit(const std::string& text) {
  std::string server;
  std::int32_t port = 0;
  korvel::SplitHostPort(korvel::ClassifyProxyList(text), server, port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::vector<std::string> parts = fuzz::SplitAtNul(data, size);
  ClassifyAndSplit(parts[0]);

  setenv("http_proxy", parts[0].c_str(), 1);
  if (parts.size() > 1) {
    setenv("https_proxy", parts[1].c_str(), 1);
  } else {
    unsetenv("https_proxy");
  }
  const TSystemProxySettings settings = ReadSystemProxySettings();
  if (ProxyEnabledFromSettings(settings)) ClassifyAndSplit(*settings.ProxyServer);
  ReadSystemProxyAccount();
  return 0;
}
