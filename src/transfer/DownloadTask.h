// The one routine every download goes through, its URL rules and its result codes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "config/TCredentials.h"
#include "transfer/THttpClient.h"

namespace korvel {

// Download result codes, shared by every receiver of a download's outcome.
inline constexpr int kDownloadFetched = 1;            // the target file exists
inline constexpr int kDownloadNotFetched = 0;         // not found, no file left, or an error while building or transferring
inline constexpr int kDownloadConnectionFailed = -1;  // no connection, a transfer failure of the download service, or a time-out
inline constexpr int kDownloadFolderMissing = -2;     // target folder (or source folder) missing; nothing attempted
inline constexpr int kDownloadListUnreadable = -3;    // validity list downloaded but unreadable (validation)
inline constexpr int kDownloadProxyAuthFailed = -4;   // proxy authentication failed
inline constexpr int kDownloadOtherFailure = -5;      // anything else

// Raw results of the transfer routes, as the download service reports them.
inline constexpr std::int32_t kInetECannotConnect = static_cast<std::int32_t>(0x800C0004u);
inline constexpr std::int32_t kInetEResourceNotFound = static_cast<std::int32_t>(0x800C0005u);
inline constexpr std::int32_t kInetEObjectNotFound = static_cast<std::int32_t>(0x800C0006u);
inline constexpr std::int32_t kInetEDownloadFailure = static_cast<std::int32_t>(0x800C0008u);
inline constexpr std::int32_t kEOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);
inline constexpr std::int32_t kEAbort = static_cast<std::int32_t>(0x80004004u);

// Process-wide locks, re-entrant for their holder. Every batch holds ManyFilesLock, every
// single-file download OneFileLock; nobody holds both.
std::recursive_mutex& ManyFilesLock();
std::recursive_mutex& OneFileLock();

// The knowledge-base feed: the web site address + "feed/?post_type=korvel-kb-article".
std::string KnowledgeBaseFeedAddress();

// separator + "skipcache=" + local date-time as days since 1899-12-30 (dot decimal) + a
// pseudo-random number 0..9998; makes every request URL unique. Thread-safe.
std::string BuildSkipCacheQuery(const std::string& separator);

// The scheme of an address ("" when it has none, as a folder path has none).
std::string AddressScheme(const std::string& address);
// Whether the address is an http:// or https:// address (else it is served as a folder).
bool IsHttpAddress(const std::string& address);

// The request URL for relative path under an http(s) server address: the path appended, the
// skip-cache query added, backslashes made slashes, doubled slashes collapsed once, blanks
// encoded. Throws std::invalid_argument for a relative path with a ".." component.
std::string BuildDownloadUrl(const std::string& serverAddress, const std::string& relativePath);

// Every route stops a body longer than maxBytes and then answers -1, which is "any other
// failure" (-5) on all of them: the server sent something other than what was listed, which is
// neither a missing file nor a failed connection.

// Direct GET (no proxy, whatever the environment says). Raw result: 0 for a stored 200 body or
// a 404, -1 for any other outcome, kInetECannotConnect for a time-out.
std::int32_t HttpGetToFile(const std::string& url, const std::string& target, THttpClient* client = nullptr,
                           std::uint64_t maxBytes = kDataFileCapBytes, const TTransferReuse& reuse = {});

// The route that stands in for the system download service (feed addresses): 0 when the target
// was stored, else a service code (kInetEObjectNotFound for 404, kInetECannotConnect,
// kInetEResourceNotFound, kInetEDownloadFailure, kEAbort), or -1 for a body past maxBytes.
std::int32_t ServiceDownloadToFile(const std::string& url, const std::string& target,
                                   THttpClient* client = nullptr,
                                   std::uint64_t maxBytes = kDataFileCapBytes, const TTransferReuse& reuse = {});

// Reduces a raw route result to a download result code.
int MapDownloadResult(std::int32_t raw, const std::string& target);

// Copies folder + relative path to target (no URL rules, no query): 1 when copied, 0 when not,
// -2 when the target's or the source's folder is missing, -5 when the source is larger than
// maxBytes.
int CopyFromFolderSource(const std::string& folder, const std::string& relativePath,
                         const std::string& target, std::uint64_t maxBytes = kDataFileCapBytes);

// The most bytes a download of a file with this listed size may bring: the size when it is a
// whole number of bytes, else the cap for files without a listed size.
std::uint64_t DownloadCapFor(const std::string& listedSize);

// Downloads relativePath below credentials.ServerAddress to target under lock (held throughout).
// Deletes an existing target first (throws "Deleting puffer" for a .PUF target). Picks the route:
// system proxy when on, the download service for addresses containing "feed", else direct;
// folder addresses are copied. client, when given, is reused (one per worker thread). A body
// past maxBytes ends the download with -5 and leaves no file. reuse.Resume keeps an interrupted
// body for the next attempt; reuse.Conditional keeps the existing target instead of deleting it
// first and asks only for a newer body: a 304 counts as fetched with the copy kept, a new body
// replaces the copy, and any other outcome leaves no file, as without the condition. Called on
// download worker threads (and the interface thread for window downloads).
int DownloadToFile(std::recursive_mutex& lock, const TCredentials& credentials,
                   const std::string& relativePath, const std::string& target,
                   THttpClient* client = nullptr, std::uint64_t maxBytes = kDataFileCapBytes,
                   TTransferReuse reuse = {});

}  // namespace korvel
