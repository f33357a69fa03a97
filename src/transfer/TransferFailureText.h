// Why a download failed, in words a person can act on, for the status line and message boxes.
#pragma once

#include <string>

#include "transfer/THttpClient.h"

namespace korvel {

// "HTTP status 503", "connection refused", "no answer in time", …; the download result code
// when the transfer left nothing more telling (a folder source, a refused local copy).
std::string TransferFailureReason(const THttpOutcome& outcome, int result);

// "Address: <address> (<reason>)." — the paragraph that follows a failed download's message.
std::string TransferFailureParagraph(const std::string& address, const THttpOutcome& outcome,
                                     int result);

}  // namespace korvel
