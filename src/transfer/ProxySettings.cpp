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

// "http://user:secret@host:3128/" → "user:secret@host:3128".
std::string AuthorityOf(std::string value) {
  value = TrimBlanks(value);
  if (const auto scheme = value.find("://"); scheme != std::string::npos) value.erase(0, scheme + 3);
  if (const auto slash = value.find('/'); slash != std::string::npos) value.erase(slash);
  return value;
}

// "user:secret@host:3128" → "host:3128". The account stays out of the proxy text, which is
// compared, classified and may be logged; it travels only as TProxyAccount.
std::string HostPortOf(const std::string& value) {
  std::string authority = AuthorityOf(value);
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

std::optional<TProxyAccount> ReadSystemProxyAccount() {
  std::string variable = Variable("http_proxy", "HTTP_PROXY");
  if (HostPortOf(variable).empty()) variable = Variable("https_proxy", "HTTPS_PROXY");
  const std::string authority = AuthorityOf(variable);
  const auto at = authority.rfind('@');
  if (at == std::string::npos) return std::nullopt;
  const std::string account = authority.substr(0, at);
  const auto colon = account.find(':');
  TProxyAccount result;
  result.UserName = PercentDecode(account.substr(0, colon));
  if (colon != std::string::npos) result.Password = PercentDecode(account.substr(colon + 1));
  return result;
}

std::string PercentDecode(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      result += text[i];
      continue;
    }
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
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
