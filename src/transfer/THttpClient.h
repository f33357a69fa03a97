// One reusable HTTP client (a libcurl easy handle): GET into a file, never partially.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/DataFileCap.h"

namespace korvel {

class TCurlLease;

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

// What a GET may make of what earlier ones left behind.
struct TTransferReuse {
  // Keep the part file of an interrupted body, with the body's validator, and ask only for the
  // rest next time (Range with If-Range).
  bool Resume = false;
  // Ask for the body only when it differs from the copy already at the target (If-None-Match,
  // If-Modified-Since), with the validators of that copy kept beside it.
  bool Conditional = false;
  // Where the copy at the target comes from (server address and path, without the query that
  // makes each request unique); the kept validators count only for the same origin.
  std::string Origin;
};

// What became of one GET.
struct THttpOutcome {
  int CurlCode = 0;      // 0 when the transfer itself completed
  long Status = 0;       // status of the last response (of the proxy's CONNECT answer when no other came)
  // The target holds the server's current body: a complete new body now is the target, or the
  // server confirmed the copy already there (NotModified).
  bool Saved = false;
  bool NotModified = false;        // a 304 answered a conditional request; the target was kept
  std::uint64_t ResumedFrom = 0;   // bytes of an earlier attempt that the stored body continued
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
  // of a 200 response streams into a locked part file beside target (created exclusively, or the
  // target's resumable part with reuse.Resume) that replaces target only when the response is
  // complete; otherwise nothing is left behind but a resumable part, and target is untouched. An
  // empty target discards the body (a probe). A body longer than
  // maxBodyBytes is stopped there (TooLarge); the whole request ends at the deadline of
  // maxBodyBytes (TransferDeadlineSeconds). reuse may let the body continue an interrupted one
  // (a 206 appends, a 200 starts afresh, a 416 or a range that does not fit asks again whole)
  // or be confirmed unchanged: a conditional request keeps target on a 304, replaces it only
  // with a new complete body, and removes it on any other outcome.
  THttpOutcome GetToFile(const std::string& url, const std::string& target, const THttpRoute& route,
                         std::uint64_t maxBodyBytes = kDataFileCapBytes, const TTransferReuse& reuse = {});

  // What became of the last GetToFile of this client.
  const THttpOutcome& LastOutcome() const { return m_lastOutcome; }
  // Forgets it, so that a request that never reaches GetToFile is not described by an older one.
  void ClearLastOutcome() { m_lastOutcome = {}; }

  // Checked while a transfer runs; returning true aborts it (a worker being stopped or cancelled).
  void SetAbortCheck(std::function<bool()> check);
  // Told the bytes of the body received so far whenever more arrive, on the calling thread
  // while GetToFile runs; an empty function tells nobody.
  void SetProgressSink(std::function<void(std::uint64_t received)> sink);

  // Ends the kept connection and lets go of the transfer library, so that it can be unloaded
  // while nothing transfers; the next request opens both again.
  void Close();

 private:
  bool Open();
  THttpOutcome Transfer(const std::string& url, const std::string& target, const THttpRoute& route,
                        std::uint64_t maxBodyBytes, const TTransferReuse& reuse);

  std::unique_ptr<TCurlLease> m_library;
  void* m_curl = nullptr;
  std::function<bool()> m_abortCheck;
  THttpOutcome m_lastOutcome;
  std::function<void(std::uint64_t)> m_progressSink;
};

}  // namespace korvel
