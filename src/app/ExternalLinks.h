// Which link targets from a shown page may go to the user's default browser.
#pragma once

#include <string>

namespace korvel {

// True for http:// and https:// addresses and mailto: links (scheme in any letter case). Feed
// pages must never open local files, scripts or programs through the desktop's opener.
bool IsExternalLinkAllowed(const std::string& url);

}  // namespace korvel
