#include "transfer/THttpClient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "transfer/PartFiles.h"

namespace korvel {

namespace {

// The slowest pace a download is granted before its deadline ends it.
constexpr std::uint64_t kSlowestBytesPerSecond = 64 * 1024;

std::once_flag g_curlInit;
std::mutex g_timeoutsMutex;
bool g_timeoutsSet = false;
TTransferTimeouts g_timeouts;

struct TransferState {
  CURL* curl = nullptr;
  int fd = -1;
  bool writeFailed = false;
  std::uint64_t bodyBytes = 0;
  std::uint64_t maxBodyBytes = 0;
  bool tooLarge = false;
  const std::function<bool()>* abortCheck = nullptr;
  // curl's own low-speed check averages over several seconds, so a few early bytes hide a stall
  // for a while; this tracks the last moment a byte actually arrived.
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastMovement = std::chrono::steady_clock::now();
  curl_off_t lastReceived = 0;
  bool stalled = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t length = size * count;
  // Counted for every answer, error pages included: an endless body of any kind is cut off.
  state->bodyBytes += length;
  if (state->bodyBytes > state->maxBodyBytes) {
    state->tooLarge = true;
    return 0;
  }
  long status = 0;
  curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
  // Bodies of error pages, challenges and redirects are of no use: only a 200 body is kept.
  if (status != 200 || state->fd < 0) return length;
  size_t written = 0;
  while (written < length) {
    const ssize_t n = ::write(state->fd, data + written, length - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      state->writeFailed = true;
      return 0;
    }
    written += static_cast<size_t>(n);
  }
  return length;
}

int TransferProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* state = static_cast<TransferState*>(user);
  if (state->abortCheck != nullptr && *state->abortCheck && (*state->abortCheck)()) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (received != state->lastReceived) {
    state->lastReceived = received;
    state->lastMovement = now;
  } else if (now - state->lastMovement >= state->stallLimit) {
    state->stalled = true;
    return 1;
  }
  return 0;
}

// A positive whole number of seconds from the environment replaces seconds; anything else is ignored.
void ReadSecondsVariable(const char* name, long& seconds) {
  const char* text = std::getenv(name);
  if (text == nullptr) return;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end != text && *end == '\0' && value > 0) seconds = value;
}

}  // namespace

TTransferTimeouts TransferTimeouts() {
  std::lock_guard lock(g_timeoutsMutex);
  if (!g_timeoutsSet) {
    g_timeoutsSet = true;
    ReadSecondsVariable("KORVEL_STALL_TIMEOUT_SECONDS", g_timeouts.StallSeconds);
    ReadSecondsVariable("KORVEL_TRANSFER_DEADLINE_SECONDS", g_timeouts.DeadlineFloorSeconds);
  }
  return g_timeouts;
}

void SetTransferTimeouts(const TTransferTimeouts& timeouts) {
  std::lock_guard lock(g_timeoutsMutex);
  g_timeoutsSet = true;
  g_timeouts = timeouts;
}

long TransferDeadlineSeconds(std::uint64_t maxBodyBytes) {
  const std::uint64_t crawl = maxBodyBytes / kSlowestBytesPerSecond;
  const auto floor = static_cast<std::uint64_t>(std::max(1L, TransferTimeouts().DeadlineFloorSeconds));
  // Bounded so that the milliseconds handed to curl cannot overflow.
  return static_cast<long>(std::min<std::uint64_t>(std::max(floor, crawl), 365ull * 24 * 3600));
}

THttpClient::THttpClient() {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_curl = curl_easy_init();
}

THttpClient::~THttpClient() {
  if (m_curl != nullptr) curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void THttpClient::SetAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }

THttpOutcome THttpClient::GetToFile(const std::string& url, const std::string& target,
                                    const THttpRoute& route, std::uint64_t maxBodyBytes) {
  THttpOutcome outcome;
  CURL* curl = static_cast<CURL*>(m_curl);
  if (curl == nullptr) {
    outcome.CurlCode = CURLE_FAILED_INIT;
    return outcome;
  }
  TransferState state;
  state.curl = curl;
  state.abortCheck = &m_abortCheck;
  state.maxBodyBytes = maxBodyBytes;
  std::string partPath;
  if (!target.empty()) state.fd = CreatePartFile(target, partPath);
  if (!target.empty() && state.fd < 0) {
    outcome.CurlCode = CURLE_WRITE_ERROR;
    outcome.WriteFailed = true;
    return outcome;
  }

  // Settings from an earlier request (credentials above all) must not carry over.
  curl_easy_reset(curl);
  const TTransferTimeouts timeouts = TransferTimeouts();
  state.stallLimit = std::chrono::seconds(timeouts.StallSeconds);
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.ConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.StallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, TransferDeadlineSeconds(maxBodyBytes) * 1000L);
  // An announced length past the cap is refused before a byte of the body is taken.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(maxBodyBytes, INT64_MAX)));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  const bool viaProxy = route.ViaProxy && !route.ProxyHost.empty();
  std::string proxy;
  if (viaProxy) {
    proxy = route.ProxyHost + ":" + std::to_string(route.ProxyPort);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (route.Authenticate) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, route.ProxyUserName.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, route.ProxyPassword.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  }

  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  outcome.CurlCode = code;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.Status);
  if (outcome.Status == 0) curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &outcome.Status);
  outcome.TooLarge = state.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  outcome.TimedOut = code == CURLE_OPERATION_TIMEDOUT || state.stalled;
  if (state.stalled) outcome.CurlCode = CURLE_OPERATION_TIMEDOUT;
  outcome.WriteFailed = state.writeFailed;
  // Credentials are not left in the handle between requests.
  curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, nullptr);

  const bool complete = code == CURLE_OK && outcome.Status == 200;
  if (target.empty()) return outcome;
  // The part file is renamed or removed while its lock is still held, so no sweep of another
  // transfer can take it away in between.
  if (complete && !outcome.WriteFailed) {
    std::error_code error;
    std::filesystem::rename(partPath, target, error);
    outcome.Saved = !error;
    outcome.WriteFailed = static_cast<bool>(error);
  }
  if (!outcome.Saved) ::unlink(partPath.c_str());
  if (::close(state.fd) != 0 && outcome.Saved) {
    // The body may not all have reached the disk: what the target holds cannot be trusted.
    ::unlink(target.c_str());
    outcome.Saved = false;
    outcome.WriteFailed = true;
  }
  return outcome;
}

}  // namespace korvel
