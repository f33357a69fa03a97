// One reusable HTTP client (a libcurl easy handle): GET into a file, never partially.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/DataFileCap.h"

namespace korvel {

// Which way a request goes. Every request states its route, so proxy variables of the
// environment never pick one behind our back.
struct THttpRoute {
  bool ViaProxy = false;
  std::string ProxyHost;  // an empty host means a direct request, as an unresolved proxy does
  int ProxyPort = 0;
  std::string ProxyUserName;  // memory only; never logged
  std::string ProxyPassword;
  // Answer the proxy's and server's challenges with the credentials above (any scheme).
  bool Authenticate = false;
};

// What became of one GET.
struct THttpOutcome {
  int CurlCode = 0;      // 0 when the transfer itself completed
  long Status = 0;       // status of the last response (of the proxy's CONNECT answer when no other came)
  bool Saved = false;    // a complete 200 body now is the target
  bool WriteFailed = false;  // the body could not be stored (target folder, disk)
  bool TimedOut = false;     // no connection in time, no byte moved for the stall time, or past the deadline
  bool TooLarge = false;     // the body went past the most the request allowed; stopped there

  // Whether the request "failed" the way an HTTP client raises: no complete transfer, or an
  // error status (400 and above).
  bool Raised() const { return CurlCode != 0 || Status >= 400; }
};

// Connect time-out, stall time and the floor of the overall deadline (seconds). A server that
// accepts the connection and then sends nothing would otherwise hold a download lock forever,
// and one that sends a byte now and then would do so without the deadline.
struct TTransferTimeouts {
  long ConnectSeconds = 30;
  long StallSeconds = 60;
  long DeadlineFloorSeconds = 600;
};
// The time-outs in force: the defaults, KORVEL_STALL_TIMEOUT_SECONDS and
// KORVEL_TRANSFER_DEADLINE_SECONDS (the floor) read once, or a test's choice.
TTransferTimeouts TransferTimeouts();
// Replaces the time-outs process-wide (tests use short ones).
void SetTransferTimeouts(const TTransferTimeouts& timeouts);
// The overall time one request for a body of up to maxBodyBytes may take: the floor, or the time
// the body takes at a crawl of 64 KiB/s when that is longer.
long TransferDeadlineSeconds(std::uint64_t maxBodyBytes);

// Not thread-safe: each worker keeps its own, so connections are reused across its requests.
class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // GET url with "Cache-Control: no-cache", redirects not followed, TLS peers verified. The body
  // of a 200 response streams into a locked part file beside target (created exclusively) that
  // replaces target only when the response is complete; nothing is left behind otherwise, and
  // target is untouched. An empty target discards the body (a probe). A body longer than
  // maxBodyBytes is stopped there (TooLarge); the whole request ends at the deadline of
  // maxBodyBytes (TransferDeadlineSeconds).
  THttpOutcome GetToFile(const std::string& url, const std::string& target, const THttpRoute& route,
                         std::uint64_t maxBodyBytes = kDataFileCapBytes);

  // Checked while a transfer runs; returning true aborts it (a worker being stopped).
  void SetAbortCheck(std::function<bool()> check);

 private:
  void* m_curl = nullptr;
  std::function<bool()> m_abortCheck;
};

}  // namespace korvel
