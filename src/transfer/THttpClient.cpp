#include "transfer/THttpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/KvlLogging.h"
#include "platform/CurlLibrary.h"
#include "platform/FileIo.h"
#include "transfer/EntityValidators.h"
#include "transfer/PartFiles.h"
#include "transfer/TResumablePart.h"

namespace korvel {

namespace {

// The slowest pace a download is granted before its deadline ends it.
constexpr std::uint64_t kSlowestBytesPerSecond = 64 * 1024;

std::mutex g_timeoutsMutex;
bool g_timeoutsSet = false;
TTransferTimeouts g_timeouts;

// What is done with the body of the answer being read.
enum class BodyUse { Discard, Write, Append };

struct TransferState {
  int fd = -1;
  bool writeFailed = false;
  std::uint64_t bodyBytes = 0;
  std::uint64_t maxBodyBytes = 0;
  bool tooLarge = false;
  const std::function<bool()>* abortCheck = nullptr;
  const std::function<void(std::uint64_t)>* progressSink = nullptr;
  // curl's own low-speed check averages over several seconds, so a few early bytes hide a stall
  // for a while; this tracks the last moment a byte actually arrived.
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastMovement = std::chrono::steady_clock::now();
  curl_off_t lastReceived = 0;
  bool stalled = false;

  // The answer whose headers are read (an earlier challenge or interim answer is forgotten).
  long status = 0;
  TEntityValidators validators;
  std::string contentRange;
  BodyUse use = BodyUse::Discard;

  TResumablePart* resumable = nullptr;  // the part to continue or restart, when resuming
  std::uint64_t rangeFrom = 0;          // where our Range asked the body to start (0: none asked)
  std::uint64_t rangeTotal = 0;         // the whole body's size, from a 206 that continues ours
  bool rangeRefused = false;            // a 416, or a 206 that does not continue our bytes
};

// Reads "bytes <first>-<last>/<total>" and accepts it only as the rest of the body from `from`
// to its end: anything else (another range, an unknown total, a sign or blank) is not ours.
bool ContinuesAt(const std::string& contentRange, std::uint64_t from, std::uint64_t& total) {
  constexpr std::string_view kUnit = "bytes ";
  if (contentRange.compare(0, kUnit.size(), kUnit) != 0) return false;
  const char* at = contentRange.data() + kUnit.size();
  const char* end = contentRange.data() + contentRange.size();
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  auto number = [&](std::uint64_t& value, char separator) {
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at) return false;
    at = next;
    if (separator == '\0') return at == end;
    if (at == end || *at != separator) return false;
    ++at;
    return true;
  };
  if (!number(first, '-') || !number(last, '/') || !number(total, '\0')) return false;
  return first == from && last >= first && last < total && last + 1 == total;
}

// Decides, once an answer's headers are complete, what its body is for. Returning false stops
// the transfer before a byte of that body is taken.
bool StartBody(TransferState& state) {
  switch (state.status) {
    case 200:
      state.use = BodyUse::Write;
      // A whole body, whether or not we asked for a range: the part starts afresh and keeps the
      // validator of this body, so that it can be continued if this transfer breaks off too.
      if (state.resumable != nullptr && !state.resumable->Restart(state.validators.RangeValidator())) {
        state.writeFailed = true;
        return false;
      }
      return true;
    case 206:
      if (state.rangeFrom == 0) return true;
      if (ContinuesAt(state.contentRange, state.rangeFrom, state.rangeTotal) &&
          state.rangeTotal <= state.maxBodyBytes) {
        state.use = BodyUse::Append;
        return true;
      }
      state.rangeRefused = true;
      return false;
    case 416:
      state.rangeRefused = state.rangeFrom > 0;
      return true;
    default:
      return true;
  }
}

long StatusOfLine(std::string_view line) {
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos) return 0;
  long status = 0;
  std::from_chars(line.data() + blank + 1, line.data() + line.size(), status);
  return status;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    state->status = StatusOfLine(line);
    state->validators = {};
    state->contentRange.clear();
    state->use = BodyUse::Discard;
    return length;
  }
  if (line.empty()) {
    // Interim answers (100 Continue and the like) have no body of their own.
    if (state->status >= 200 && !StartBody(*state)) return 0;
    return length;
  }
  ReadValidatorHeader(line, state->validators, state->contentRange);
  return length;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<TransferState*>(user);
  const size_t length = size * count;
  // Counted for every answer, error pages included: an endless body of any kind is cut off.
  state->bodyBytes += length;
  const std::uint64_t held = state->use == BodyUse::Append ? state->rangeFrom : 0;
  if (state->bodyBytes + held > state->maxBodyBytes) {
    state->tooLarge = true;
    return 0;
  }
  // Bodies of error pages, challenges and redirects are of no use.
  if (state->use == BodyUse::Discard || state->fd < 0) return length;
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
    if (state->progressSink != nullptr && *state->progressSink && received > 0) {
      (*state->progressSink)(static_cast<std::uint64_t>(received));
    }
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

// Sets every option of one GET on the (reset) handle and runs it.
CURLcode Perform(const TCurlApi& api, CURL* curl, const std::string& url, const THttpRoute& route,
                 std::uint64_t maxBodyBytes, const std::vector<std::string>& fields,
                 TransferState& state) {
  // Settings from an earlier request (credentials above all) must not carry over.
  api.EasyReset(curl);
  const TTransferTimeouts timeouts = TransferTimeouts();
  state.stallLimit = std::chrono::seconds(timeouts.StallSeconds);
  curl_slist* headers = nullptr;
  for (const std::string& field : fields) headers = api.SlistAppend(headers, field.c_str());
  api.EasySetopt(curl, CURLOPT_URL, url.c_str());
  api.EasySetopt(curl, CURLOPT_HTTPGET, 1L);
  api.EasySetopt(curl, CURLOPT_HTTPHEADER, headers);
  api.EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  api.EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  api.EasySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.EasySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  api.EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.EasySetopt(curl, CURLOPT_CONNECTTIMEOUT, timeouts.ConnectSeconds);
  api.EasySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.EasySetopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.StallSeconds);
  api.EasySetopt(curl, CURLOPT_TIMEOUT_MS, TransferDeadlineSeconds(maxBodyBytes) * 1000L);
  // An announced length past the cap is refused before a byte of the body is taken.
  api.EasySetopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                 static_cast<curl_off_t>(std::min<std::uint64_t>(maxBodyBytes, INT64_MAX)));
  api.EasySetopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  api.EasySetopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  api.EasySetopt(curl, CURLOPT_WRITEDATA, &state);
  // The proxy's answer to CONNECT is no answer of the server's: its "200" must not start a body.
  api.EasySetopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api.EasySetopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
  api.EasySetopt(curl, CURLOPT_HEADERDATA, &state);
  api.EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
  api.EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
  api.EasySetopt(curl, CURLOPT_XFERINFODATA, &state);
  const bool viaProxy = route.ViaProxy && !route.ProxyHost.empty();
  std::string proxy;
  if (viaProxy) {
    proxy = route.ProxyHost + ":" + std::to_string(route.ProxyPort);
    api.EasySetopt(curl, CURLOPT_PROXY, proxy.c_str());
    api.EasySetopt(curl, CURLOPT_NOPROXY, "");
    if (route.Authenticate) {
      api.EasySetopt(curl, CURLOPT_PROXYUSERNAME, route.ProxyUserName.c_str());
      api.EasySetopt(curl, CURLOPT_PROXYPASSWORD, route.ProxyPassword.c_str());
      api.EasySetopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
  } else {
    api.EasySetopt(curl, CURLOPT_PROXY, "");
  }
  const CURLcode code = api.EasyPerform(curl);
  api.SlistFreeAll(headers);
  // Credentials are not left in the handle between requests.
  api.EasySetopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
  api.EasySetopt(curl, CURLOPT_PROXYPASSWORD, nullptr);
  return code;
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

THttpClient::THttpClient() = default;

THttpClient::~THttpClient() { Close(); }

void THttpClient::Close() {
  if (m_curl != nullptr) m_library->Api()->EasyCleanup(static_cast<CURL*>(m_curl));
  m_curl = nullptr;
  m_library.reset();
}

bool THttpClient::Open() {
  if (m_curl != nullptr) return true;
  if (!m_library) m_library = std::make_unique<TCurlLease>();
  if (m_library->Api() == nullptr) return false;
  m_curl = m_library->Api()->EasyInit();
  return m_curl != nullptr;
}

void THttpClient::SetAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }

void THttpClient::SetProgressSink(std::function<void(std::uint64_t)> sink) { m_progressSink = std::move(sink); }

THttpOutcome THttpClient::GetToFile(const std::string& url, const std::string& target,
                                    const THttpRoute& route, std::uint64_t maxBodyBytes,
                                    const TTransferReuse& reuse) {
  const THttpOutcome outcome = Transfer(url, target, route, maxBodyBytes, reuse);
  // Any answer but a new body or a confirmation leaves what an unconditional download leaves: no
  // copy. A stale copy would otherwise be read as the server's current one after a failure.
  if (reuse.Conditional && !target.empty() && !outcome.Saved) {
    ::unlink(target.c_str());
    RemoveCachedValidators(target);
  }
  m_lastOutcome = outcome;
  return outcome;
}

THttpOutcome THttpClient::Transfer(const std::string& url, const std::string& target, const THttpRoute& route,
                                   std::uint64_t maxBodyBytes, const TTransferReuse& reuse) {
  THttpOutcome outcome;
  if (!Open()) {
    outcome.CurlCode = CURLE_FAILED_INIT;
    return outcome;
  }
  CURL* curl = static_cast<CURL*>(m_curl);
  const TCurlApi& api = *m_library->Api();
  TResumablePart resumable;
  const bool resuming = reuse.Resume && !target.empty() && resumable.Open(target, maxBodyBytes);
  std::string partPath;
  int fd = -1;
  if (resuming) {
    fd = resumable.Fd();
    partPath = resumable.Path();
  } else if (!target.empty()) {
    fd = CreatePartFile(target, partPath);
    if (fd < 0) {
      outcome.CurlCode = CURLE_WRITE_ERROR;
      outcome.WriteFailed = true;
      return outcome;
    }
  }
  std::optional<TEntityValidators> kept;
  if (reuse.Conditional && !target.empty()) kept = ReadCachedValidators(target, reuse.Origin);

  std::optional<TransferState> state;
  CURLcode code = CURLE_OK;
  for (int attempt = 0; attempt < 2; ++attempt) {
    state.emplace();
    state->fd = fd;
    state->abortCheck = &m_abortCheck;
    state->progressSink = &m_progressSink;
    state->maxBodyBytes = maxBodyBytes;
    state->resumable = resuming ? &resumable : nullptr;
    state->rangeFrom = resuming ? resumable.Size() : 0;
    std::vector<std::string> fields{"Cache-Control: no-cache"};
    if (state->rangeFrom > 0) {
      fields.push_back("Range: bytes=" + std::to_string(state->rangeFrom) + "-");
      fields.push_back("If-Range: " + resumable.Validator());
    }
    if (kept && !kept->ETag.empty()) fields.push_back("If-None-Match: " + kept->ETag);
    if (kept && !kept->LastModified.empty()) fields.push_back("If-Modified-Since: " + kept->LastModified);
    code = Perform(api, curl, url, route, maxBodyBytes, fields, *state);
    outcome.CurlCode = code;
    api.EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.Status);
    if (outcome.Status == 0) api.EasyGetinfo(curl, CURLINFO_HTTP_CONNECTCODE, &outcome.Status);
    if (!state->rangeRefused || attempt > 0) break;
    // The server would not continue our bytes (416, or a range other than the one asked): the
    // whole body is asked for again at once.
    if (!resumable.Restart("")) {
      state->writeFailed = true;
      break;
    }
  }
  outcome.TooLarge = state->tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  outcome.TimedOut = code == CURLE_OPERATION_TIMEDOUT || state->stalled;
  if (state->stalled) outcome.CurlCode = CURLE_OPERATION_TIMEDOUT;
  outcome.WriteFailed = state->writeFailed;
  if (target.empty()) return outcome;

  struct stat written {};
  const bool joinedWhole = state->use == BodyUse::Append && ::fstat(fd, &written) == 0 &&
                           static_cast<std::uint64_t>(written.st_size) == state->rangeTotal;
  const bool complete = code == CURLE_OK && !outcome.WriteFailed &&
                        ((outcome.Status == 200 && state->use == BodyUse::Write) ||
                         (outcome.Status == 206 && joinedWhole));
  // A 304 counts only for a copy we asked about and that is still there.
  outcome.NotModified =
      code == CURLE_OK && outcome.Status == 304 && kept.has_value() && IsRegularFileNotLink(target);
  // The part file is renamed or removed while its lock is still held, so no sweep of another
  // transfer can take it away in between.
  if (complete) {
    // The old copy's record goes first: a crash before the rename leaves a copy without a
    // record, never a new copy described by an old record.
    if (reuse.Conditional) RemoveCachedValidators(target);
    std::error_code error;
    if (resuming) {
      outcome.Saved = resumable.CommitTo(target);
    } else {
      std::filesystem::rename(partPath, target, error);
      outcome.Saved = !error;
    }
    outcome.WriteFailed = !outcome.Saved;
    if (outcome.Saved && outcome.Status == 206) outcome.ResumedFrom = state->rangeFrom;
  }
  if (!outcome.Saved) {
    // What an interrupted body left is kept for the next attempt when it can be continued: it
    // has the validator of its body and nothing went wrong with the bytes themselves.
    const bool continuable = resuming && !resumable.Validator().empty() && !outcome.TooLarge && !outcome.WriteFailed;
    if (resuming && !continuable) resumable.Discard();
    if (!resuming) ::unlink(partPath.c_str());
  }
  const bool closed = resuming ? resumable.Close() : ::close(fd) == 0;
  if (!closed && outcome.Saved) {
    // The body may not all have reached the disk: what the target holds cannot be trusted.
    ::unlink(target.c_str());
    outcome.Saved = false;
    outcome.WriteFailed = true;
  }
  if (outcome.NotModified) outcome.Saved = true;
  if (outcome.Saved && !outcome.NotModified && reuse.Conditional &&
      !WriteCachedValidators(target, reuse.Origin, state->validators)) {
    LogDebugFmt("The validators of %s could not be kept", target);
  }
  return outcome;
}

}  // namespace korvel
