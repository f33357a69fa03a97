#include "transfer/TProxyServer.h"

#include "common/BuildSettings.h"
#include "common/KvlLogging.h"
#include "common/StringUtils.h"
#include "transfer/ProxySettings.h"
#include "transfer/TProxyCredentialsPrompt.h"

namespace korvel {

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<TProxyServer> g_instance;

}  // namespace

TProxyServer& TProxyServer::GetInstance() {
  std::lock_guard lock(g_instanceMutex);
  if (!g_instance) g_instance.reset(new TProxyServer());
  return *g_instance;
}

void TProxyServer::ResetInstanceForTesting() {
  std::lock_guard lock(g_instanceMutex);
  g_instance.reset(new TProxyServer());
}

TProxyServer::TProxyServer() : m_enabled(ReadProxyEnabled()) {}

bool TProxyServer::ReadProxyEnabled() {
  try {
    return ProxyEnabledFromSettings(ReadSystemProxySettings());
  } catch (...) {
    return false;
  }
}

TProxyInfo TProxyServer::ProxyInfo() const {
  std::lock_guard lock(m_infoMutex);
  return m_info;
}

void TProxyServer::EnsureProxyServerSettings() {
  std::lock_guard discovery(m_discoveryMutex);
  if (!DiscoverUnlessResolved()) return;
  {
    std::lock_guard lock(m_infoMutex);
    if (!m_logInRefused) return;
    m_logInRefused = false;
  }
  // The refusal may have come from a server behind the proxy that wants its own log-in; only a
  // proxy that still refuses the probe makes the question worth asking.
  if (ProbeNeedsProxyAuth(ProbeAddress())) AskProxyCredentials();
}

bool TProxyServer::DiscoverUnlessResolved() {
  {
    std::lock_guard lock(m_infoMutex);
    if (!TrimBlanks(m_info.Server).empty()) return true;
  }
  DiscoverProxy();
  return false;
}

void TProxyServer::DiscoverProxy() {
  if (!m_enabled) return;
  const std::string text = QueryConnectionProxy();
  if (!text.empty()) {
    std::lock_guard lock(m_infoMutex);
    SplitHostPort(ClassifyProxyList(text), m_info.Server, m_info.Port);
    // The account written beside the proxy is the one meant for it: unattended runs have
    // nobody to ask.
    if (const std::optional<TProxyAccount> account = ReadSystemProxyAccount()) {
      m_info.UserName = account->UserName;
      m_info.Password = account->Password;
    }
  }
  if (ProbeNeedsProxyAuth(ProbeAddress())) AskProxyCredentials();
}

bool TProxyServer::ProbeNeedsProxyAuth(const std::string& address) {
  std::string url = address;
  if (url.find("://") == std::string::npos) url = "http://" + url;
  THttpRoute route;
  ApplyProxyToClient(route, false);
  THttpClient client;
  const THttpOutcome outcome = client.GetToFile(url, std::string(), route);
  LogDebugFmt("Proxy probe answered status %ld", outcome.Status);
  return outcome.Raised() && (outcome.Status == 401 || outcome.Status == 407);
}

void TProxyServer::AskProxyCredentials() {
  std::string userName;
  std::string password;
  if (auto prompt = ProxyCredentialsPrompt()) prompt->Ask(userName, password);
  // A dismissed dialog changes nothing: no made-up account is ever sent to a proxy, which would
  // be a log-in attempt in somebody's name. Downloads then fail authentication (-4).
  if (TrimBlanks(userName).empty() || TrimBlanks(password).empty()) return;
  std::lock_guard lock(m_infoMutex);
  m_info.UserName = userName;
  m_info.Password = password;
}

void TProxyServer::ApplyProxyToClient(THttpRoute& route, bool ensureFirst) {
  if (ensureFirst) {
    std::lock_guard discovery(m_discoveryMutex);
    DiscoverUnlessResolved();
  }
  std::lock_guard lock(m_infoMutex);
  route.ViaProxy = true;
  route.ProxyHost = m_info.Server;
  route.ProxyPort = m_info.Port;
  route.ProxyUserName = m_info.UserName;
  route.ProxyPassword = m_info.Password;
  route.Authenticate = !TrimBlanks(m_info.UserName).empty() && !TrimBlanks(m_info.Password).empty();
}

int TProxyServer::DownloadFile(const std::string& address, const std::string& target,
                               THttpClient* client, bool* timedOut, std::uint64_t maxBytes,
                               const TTransferReuse& reuse) {
  if (timedOut != nullptr) *timedOut = false;
  if (!m_enabled) return -4;
  THttpRoute route;
  ApplyProxyToClient(route, true);
  std::unique_ptr<THttpClient> own;
  if (client == nullptr) {
    own = std::make_unique<THttpClient>();
    client = own.get();
  }
  const THttpOutcome outcome = client->GetToFile(address, target, route, maxBytes, reuse);
  if (timedOut != nullptr) *timedOut = outcome.TimedOut;
  if (outcome.Saved) return 0;
  if (outcome.TooLarge) return -1;
  // A 200 whose body could not be stored leaves no file; the caller sees "nothing fetched".
  if (outcome.Status == 200 && outcome.CurlCode == 0) return 0;
  if (outcome.Raised()) {
    if (outcome.Status == 401 || outcome.Status == 407) {
      std::lock_guard lock(m_infoMutex);
      m_logInRefused = true;
      return -4;
    }
    if (outcome.Status == 404) return 0;
    return -1;
  }
  return -4;
}

}  // namespace korvel
