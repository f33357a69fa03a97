// The icons shown beside applications that are not installed yet.
#pragma once

namespace korvel {

class TKorvelApplications;

// For every application other than the client that is not installed, makes sure the icon of its
// highest listed version is in the download cache (<cache><name>/<install path><file name>),
// fetching it from the default update server when it is missing or its digest differs, and
// records its path in IconFileForLatestVersion. Runs synchronously on the calling thread; entries
// whose paths would leave the cache are skipped and failures are ignored.
void DownloadApplicationIcons(TKorvelApplications& applications);

}  // namespace korvel
