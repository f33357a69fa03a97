/*
 * Turns two network questions into plain booleans: whether a connection exists, and whether a
 * download result code means success or deserves a warning.
 */
#include "config/NetworkUtils.h"

#include "common/BuildSettings.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "platform/Connection.h"

namespace korvel {

bool IsInternetAvailable() {
  // Asked first, so that the blocking probe runs only when the platform reports no connection.
  if (HasActiveConnection()) return true;
  try {
    return ProbeUrl(ProbeAddress());
  } catch (...) {
    return true;
  }
}

bool ReportDownloadResult(int code) {
  const TMessageTexts& texts = MessageTexts();
  switch (code) {
    case 1:
      return true;
    case 0:
      ShowWarningMessage(texts.NeededFileDownloadFailed, texts.ApplicationTitle);
      return false;
    case -1:
      ShowWarningMessage(texts.ConnectionFailed, texts.ApplicationTitle);
      return false;
    case -4:
      ShowWarningMessage(texts.ProxyConnectionFailed, texts.ApplicationTitle);
      return false;
    default:
      // A code such as -2 or 2 ends here.
      return false;
  }
}

}  // namespace korvel
