// The icons shown beside applications in their frames.
#pragma once

#include <string>

namespace korvel {

class TKorvelApplication;
class TKorvelApplications;

// For every application other than the client, records in IconFileForLatestVersion where the
// icon of its highest listed version lives in the download cache (<cache><name>/<install
// path><file name>); for one that is not installed, fetches it from the application's own
// server (at most its listed size) when it is missing or its digests differ, and removes a
// fetched icon whose digests are not the listed ones (or, with trusted keys configured, that
// is listed without digests). Runs synchronously on the calling thread and
// takes none of the workers' download locks; entries whose paths would leave the cache are
// skipped and failures are ignored.
void DownloadApplicationIcons(TKorvelApplications& applications);

// Where a frame takes the application's picture from.
struct TApplicationIconSource {
  enum Kind { None, IconFile, ProgramFile };
  Kind Source = None;
  std::string Path;
};

// The catalogue's icon when it is in the cache; otherwise, for an installed application, its
// program file (the desktop shows that file's icon); otherwise none.
TApplicationIconSource GetApplicationIconSource(const TKorvelApplication& application);

}  // namespace korvel
