#include "transfer/ProxySettings.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "common/StringUtils.h"
#include "transfer/TProxyCredentialsPrompt.h"

namespace korvel {

namespace {

std::mutex g_promptMutex;
std::shared_ptr<TProxyCredentialsPrompt> g_prompt;

std::string Variable(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower); value != nullptr && *value != '\0') return value;
  if (const char* value = std::getenv(upper); value != nullptr && *value != '\0') return value;
  return {};
}

// "http://user:secret@host:3128/" → "host:3128". The account is dropped on purpose: proxy
// credentials come from the person, and are never taken from or put into a text like this.
std::string HostPortOf(std::string value) {
  value = TrimBlanks(value);
  if (const auto scheme = value.find("://"); scheme != std::string::npos) value.erase(0, scheme + 3);
  if (const auto slash = value.find('/'); slash != std::string::npos) value.erase(slash);
  if (const auto at = value.rfind('@'); at != std::string::npos) value.erase(0, at + 1);
  return value;
}

}  // namespace

void InstallProxyCredentialsPrompt(std::shared_ptr<TProxyCredentialsPrompt> prompt) {
  std::lock_guard lock(g_promptMutex);
  g_prompt = std::move(prompt);
}

std::shared_ptr<TProxyCredentialsPrompt> ProxyCredentialsPrompt() {
  std::lock_guard lock(g_promptMutex);
  return g_prompt;
}

TSystemProxySettings ReadSystemProxySettings() {
  TSystemProxySettings settings;
  settings.Readable = true;
  const std::string http = HostPortOf(Variable("http_proxy", "HTTP_PROXY"));
  const std::string https = HostPortOf(Variable("https_proxy", "HTTPS_PROXY"));
  std::string text;
  if (!http.empty()) text = "http=" + http;
  if (!https.empty()) text += (text.empty() ? "" : ";") + std::string("https=") + https;
  if (text.size() <= kMaxProxyTextLength) settings.ProxyServer = text;
  return settings;
}

bool ProxyEnabledFromSettings(const TSystemProxySettings& settings) {
  if (!settings.Readable) return false;
  const bool hasServer = settings.ProxyServer && !TrimBlanks(*settings.ProxyServer).empty();
  if (settings.ProxyEnable) return hasServer && *settings.ProxyEnable != 0;
  return hasServer;
}

std::string QueryConnectionProxy() {
  const TSystemProxySettings settings = ReadSystemProxySettings();
  return settings.ProxyServer.value_or(std::string());
}

std::string ClassifyProxyList(const std::string& text) {
  for (const char* key : {"http=", "https=", "ftp="}) {
    if (const auto found = text.find(key); found != std::string::npos) {
      return text.substr(found + std::char_traits<char>::length(key));
    }
  }
  return text;
}

void SplitHostPort(const std::string& text, std::string& server, std::int32_t& port) {
  const std::string head = text.substr(0, text.find(';'));
  const auto colon = head.find(':');
  if (colon == std::string::npos) return;
  const std::string portText = head.substr(colon + 1);
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), number);
  port = (error == std::errc() && end == portText.data() + portText.size()) ? number : 0;
  server = head.substr(0, colon);
}

}  // namespace korvel
