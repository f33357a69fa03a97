/*
 * Fetches one file to a target path, over HTTP or from a folder, and reduces the differing answers
 * of the routes to one set of result codes. DownloadToFile takes the caller's lock, checks the
 * target folder and, unless the request is conditional, deletes the old target before any
 * transfer. That order matters because a raw 0 does not prove success: MapDownloadResult decides
 * by whether the target exists, so a stale file would pass for a fresh one. HTTP addresses go
 * through BuildDownloadUrl and then exactly one route; other addresses go to CopyFromFolderSource.
 */
#include "transfer/DownloadTask.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "common/BuildSettings.h"
#include "common/FileUtils.h"
#include "common/KvlLogging.h"
#include "common/NumberFormat.h"
#include "common/StringUtils.h"
#include "common/WholeNumber.h"
#include "platform/FileIo.h"
#include "transfer/TProxyServer.h"

namespace korvel {

namespace {

namespace fs = std::filesystem;

// One pass over the original text; inserted text is not searched again, so replacing "//" by "/"
// turns "a///b" into "a//b". from must not be empty, or the search would never advance.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size()) {
    result.append(text, start, found - start);
    result += to;
  }
  result.append(text, start, std::string::npos);
  return result;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long DaysFromCivil(long year, unsigned month, unsigned day) {
  // January and February count to the previous year, so years start in March and a leap day falls
  // at the end.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // Day within the March-based year: 1 March gives 0, 30 December 304 and 29 February 365.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and the subtraction makes 1970-01-01 day 0.
  // 1899-12-30 gives -25569, so LocalDayCount counts 1970-01-01 as day 25569.
  return era * 146097 + static_cast<long>(doe) - 719468;
}

double LocalDayCount() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const long days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                  static_cast<unsigned>(local.tm_mday)) -
                    DaysFromCivil(1899, 12, 30);
  // The broken-down time has whole seconds only, so the milliseconds are added separately. 18:00
  // gives 64800 seconds, a day fraction of 0.75.
  const double secondOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + millis / 1000.0;
  return static_cast<double>(days) + secondOfDay / 86400.0;
}

// Splits at both kinds of slash, since BuildDownloadUrl later turns backslashes into slashes.
// "a\..\b" is caught, while "a/..b" passes because the whole component must be "..".
bool HasParentComponent(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::size_t stop = end == std::string::npos ? path.size() : end;
    if (path.compare(start, stop - start, "..") == 0 && stop - start == 2) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool FolderOfExists(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  std::error_code error;
  // A bare file name has an empty parent and counts as having no folder. The error code overload
  // turns a failed lookup into false instead of an exception.
  return !folder.empty() && fs::is_directory(folder, error);
}

void DeleteIfPresent(const std::string& target) {
  std::error_code error;
  // symlink_status does not follow links, so a link whose destination is gone still counts as
  // present and is deleted.
  if (fs::exists(fs::symlink_status(target, error))) DeleteFileGuarded(target);
}

}  // namespace

std::recursive_mutex& ManyFilesLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::recursive_mutex& OneFileLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string KnowledgeBaseFeedAddress() {
  std::string site = SiteUrl();
  if (site.empty() || site.back() != '/') site += '/';
  return site + "feed/?post_type=korvel-kb-article";
}

std::string BuildSkipCacheQuery(const std::string& separator) {
  static std::mutex randomMutex;
  static std::mt19937 random{std::random_device{}()};
  int number = 0;
  {
    // The generator is shared by all threads and changes with each draw, so draws must not
    // overlap.
    std::lock_guard lock(randomMutex);
    number = std::uniform_int_distribution<int>(0, 9998)(random);
  }
  return separator + "skipcache=" + FloatToDotStr(LocalDayCount()) + std::to_string(number);
}

std::string AddressScheme(const std::string& address) {
  const auto colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits, "+", "-" and "." are accepted only after the first character. "C:\data" yields "C",
    // which IsHttpAddress then turns down.
    if (!letter && !(i > 0 && other)) return {};
  }
  return address.substr(0, colon);
}

bool IsHttpAddress(const std::string& address) {
  const std::string prefix = AddressScheme(address) + "://";
  // The address must really begin with "scheme://": "http:/host" is no web address.
  if (!SameTextAscii(address.substr(0, prefix.size()), prefix)) return false;
  return SameTextAscii(prefix, "http://") || SameTextAscii(prefix, "https://");
}

std::string BuildDownloadUrl(const std::string& serverAddress, const std::string& relativePath) {
  // The path names a file below the server's folder; ".." would reach elsewhere.
  if (HasParentComponent(relativePath)) throw std::invalid_argument("Relative path leaves the server folder");
  const std::string scheme = AddressScheme(serverAddress);
  // Expects an address that passed IsHttpAddress: the scheme and its three characters "://" are
  // cut off here so that collapsing doubled slashes cannot damage them.
  std::string url = serverAddress.substr(scheme.size() + 3) + relativePath;
  // The feed address already contains a "?", so its extra parameter has to be joined with "&".
  url += BuildSkipCacheQuery(SameTextAscii(serverAddress, KnowledgeBaseFeedAddress()) ? "&" : "?");
  // Backslashes go first because they can create doubled slashes: "h/data/\a b.txt" becomes
  // "h/data//a b.txt", then "h/data/a b.txt", then "h/data/a%20b.txt".
  url = ReplaceAll(url, "\\", "/");
  url = ReplaceAll(url, "//", "/");
  url = ReplaceAll(url, " ", "%20");
  return scheme + "://" + url;
}

namespace {

// Through the worker's client, which keeps its connection from file to file; a client of its
// own only for a caller without one (making and ending a client costs more than a small file).
THttpOutcome GetThrough(THttpClient* client, const std::string& url, const std::string& target,
                        std::uint64_t maxBytes, const TTransferReuse& reuse) {
  if (client != nullptr) return client->GetToFile(url, target, THttpRoute{}, maxBytes, reuse);
  THttpClient own;
  return own.GetToFile(url, target, THttpRoute{}, maxBytes, reuse);
}

}  // namespace

std::int32_t HttpGetToFile(const std::string& url, const std::string& target, THttpClient* client,
                           std::uint64_t maxBytes, const TTransferReuse& reuse) {
  const THttpOutcome outcome = GetThrough(client, url, target, maxBytes, reuse);
  if (outcome.TooLarge) return -1;
  if (outcome.TimedOut) return kInetECannotConnect;
  if (outcome.Saved) return 0;
  // A complete 200 that could not be stored ends like a failed write: nothing fetched.
  if (outcome.Status == 200 && outcome.CurlCode == 0) return 0;
  // Answering 0 lets MapDownloadResult find no target and report kDownloadNotFetched; -1 would
  // become kDownloadOtherFailure.
  if (outcome.Raised() && outcome.Status == 404) return 0;
  return -1;
}

std::int32_t ServiceDownloadToFile(const std::string& url, const std::string& target, THttpClient* client,
                                   std::uint64_t maxBytes, const TTransferReuse& reuse) {
  const THttpOutcome outcome = GetThrough(client, url, target, maxBytes, reuse);
  if (outcome.Saved) return 0;
  if (outcome.TooLarge) return -1;
  // Transfer errors are judged before the HTTP status, which counts only when CurlCode is 0.
  switch (outcome.CurlCode) {
    case 0: break;
    case 6:   // host not resolved
    case 5:   // proxy not resolved
      return kInetEResourceNotFound;
    case 7:   // no connection
    case 28:  // time-out
      return kInetECannotConnect;
    case 42:  // aborted
      return kEAbort;
    default:
      return outcome.WriteFailed ? 0 : kInetEDownloadFailure;
  }
  if (outcome.Status == 404) return kInetEObjectNotFound;
  if (outcome.Status == 200) return 0;  // stored nowhere: the caller finds no file
  return kInetEDownloadFailure;
}

int MapDownloadResult(std::int32_t raw, const std::string& target) {
  switch (raw) {
    case 0:
      // A raw 0 can also stand for a 404 or a body that could not be stored, so the file itself
      // decides.
      return RegularFileExists(target) ? kDownloadFetched : kDownloadNotFetched;
    case kInetECannotConnect:
    case kInetEResourceNotFound:
    case kInetEDownloadFailure:
    case kEOutOfMemory:
      return kDownloadConnectionFailed;
    case kInetEObjectNotFound: return kDownloadNotFetched;
    case -4: return kDownloadProxyAuthFailed;
    default: return kDownloadOtherFailure;
  }
}

int CopyFromFolderSource(const std::string& folder, const std::string& relativePath,
                         const std::string& target, std::uint64_t maxBytes) {
  // Deletes even when DownloadToFile kept the target for a conditional request: a folder source
  // has no such check and is copied afresh.
  DeleteIfPresent(target);
  std::error_code error;
  if (!FolderOfExists(target) || folder.empty() || !fs::is_directory(folder, error)) {
    return kDownloadFolderMissing;
  }
  if (HasParentComponent(relativePath)) return kDownloadNotFetched;
  // The two parts are joined as plain text, so one of them must bring the separator. If the size
  // cannot be read, the cap is skipped and the copy's own result decides.
  const std::uintmax_t size = fs::file_size(folder + relativePath, error);
  if (!error && size > maxBytes) return kDownloadOtherFailure;
  return CopyFileTo(folder + relativePath, target, false) ? kDownloadFetched : kDownloadNotFetched;
}

std::uint64_t DownloadCapFor(const std::string& listedSize) {
  return WholeNumber<std::uint64_t>(TrimBlanks(listedSize)).value_or(kDataFileCapBytes);
}

int DownloadToFile(std::recursive_mutex& lock, const TCredentials& credentials,
                   const std::string& relativePath, const std::string& target, THttpClient* client,
                   std::uint64_t maxBytes, TTransferReuse reuse) {
  std::lock_guard guard(lock);
  if (!FolderOfExists(target)) return kDownloadFolderMissing;
  const std::string& address = credentials.ServerAddress;
  // Stands outside the try block, so an exception from the guarded delete reaches the caller
  // instead of becoming kDownloadNotFetched.
  if (!reuse.Conditional) DeleteIfPresent(target);
  if (!IsHttpAddress(address)) return CopyFromFolderSource(address, relativePath, target, maxBytes);
  try {
    const std::string url = BuildDownloadUrl(address, relativePath);
    // Uses the address without the skip-cache query: url differs on each request, whereas the
    // origin must stay equal to be recognised next time.
    reuse.Origin = address + relativePath;
    std::int32_t raw = -1;
    TProxyServer& proxy = TProxyServer::GetInstance();
    // An enabled proxy takes feed addresses too. Without one, "feed" is looked for in the whole
    // lower-cased URL, so a host or file name containing it also selects the service route.
    if (proxy.IsProxyServerEnabled()) {
      bool timedOut = false;
      raw = proxy.DownloadFile(url, target, client, &timedOut, maxBytes, reuse);
      // A time-out overrides whatever the proxy route returned, so it is reported as
      // kDownloadConnectionFailed.
      if (timedOut) raw = kInetECannotConnect;
    } else if (LowerAscii(url).find("feed") != std::string::npos) {
      raw = ServiceDownloadToFile(url, target, client, maxBytes, reuse);
    } else {
      raw = HttpGetToFile(url, target, client, maxBytes, reuse);
    }
    return MapDownloadResult(raw, target);
  } catch (const std::exception& error) {
    // A relative path with ".." ends here through BuildDownloadUrl's exception, with the same code
    // that CopyFromFolderSource returns for it.
    LogDebugFmt("Download of %s failed: %s", relativePath, std::string(error.what()));
    return kDownloadNotFetched;
  }
}

}  // namespace korvel
