// The process-wide knowledge of the system proxy: whether it is on, where it is, and the
// credentials the person gave for it; downloads through it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "transfer/THttpClient.h"

namespace korvel {

struct TProxyInfo {
  std::string Server;  // empty until resolved
  std::int32_t Port = 0;
  std::string UserName;  // memory only: never written to disk or to a log
  std::string Password;
};

class TProxyServer {
 public:
  // The single instance, created on first use (safe when threads race for it).
  static TProxyServer& GetInstance();
  // Replaces the instance by a fresh one that reads the setting again. Tests only, while no
  // download runs.
  static void ResetInstanceForTesting();

  // Decided once, at creation.
  bool IsProxyServerEnabled() const { return m_enabled; }
  // A copy of the current proxy information.
  TProxyInfo ProxyInfo() const;

  // Runs discovery (resolve, probe, ask for credentials) while the server is not resolved. Once
  // it is, and a download since the last question failed authentication, probes again and asks
  // again when the proxy still refuses: a wrong or missing password is corrected at the next
  // refresh, not at the next start. Called on the interface thread before interactive refreshes.
  // Serialised: one discovery at a time.
  void EnsureProxyServerSettings();

  // Puts the proxy into a request route; credentials only when both are non-blank. ensureFirst
  // runs discovery while the server is not resolved (on a download worker thread the credentials
  // prompt then blocks that thread), but never asks again after a refusal: that is left to the
  // refresh, so a batch of downloads brings one question, not one per file.
  void ApplyProxyToClient(THttpRoute& route, bool ensureFirst);

  // GET address through the proxy into target. 0: a complete 200 body is the target now, or the
  // server answered 404 (nothing written); -1: any other failure, a body past maxBytes included;
  // -4: authentication at the proxy or server failed, the proxy is off, or the answer was neither
  // 200 nor an error (a redirect). Uses client when given (connection reuse), else its own;
  // timedOut, when given, tells whether the request ran out of time; reuse as GetToFile's. Called
  // on worker threads and the interface thread.
  int DownloadFile(const std::string& address, const std::string& target,
                   THttpClient* client = nullptr, bool* timedOut = nullptr,
                   std::uint64_t maxBytes = kDataFileCapBytes, const TTransferReuse& reuse = {});

 private:
  TProxyServer();
  static bool ReadProxyEnabled();
  // Discovery while the server is not resolved; true when it was resolved already.
  bool DiscoverUnlessResolved();
  void DiscoverProxy();
  bool ProbeNeedsProxyAuth(const std::string& address);
  void AskProxyCredentials();

  const bool m_enabled;
  mutable std::mutex m_infoMutex;
  TProxyInfo m_info;
  // A download was refused authentication since the credentials were last asked for.
  bool m_logInRefused = false;
  std::mutex m_discoveryMutex;
};

}  // namespace korvel
