// Whether the network is reachable, and what a failed download means to the user.
#pragma once

namespace korvel {

// True when the platform reports a connection; otherwise the probe address decides, and only
// an answer with a status from 400 to 505 means "not available" (a probe that fails to get any
// answer counts as available). Blocks up to the probe's time limit; not on the interface
// thread when that matters.
bool IsInternetAvailable();

// True for the download result code 1. For 0, -1 and -4 shows the matching warning titled
// with the application title first; other codes fail silently.
bool ReportDownloadResult(int code);

}  // namespace korvel
