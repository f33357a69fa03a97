// The four ways the client can run, chosen from the command line at start.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

enum TRunMode : std::uint8_t {
  runBasic = 0,         // window shown, messages shown to the user
  runSilent = 1,        // resident in the notification area, periodic refresh
  runClearCache = 2,    // delete the download cache, then end
  runSilentUpdate = 3,  // update one named application unattended, then end
};

// The three command-line arguments of an unattended update.
struct TSilentUpdateConfig {
  std::string ApplicationName;
  std::string ServerName;
  std::string UpdateLocation;  // installation folder, with a trailing separator
};

}  // namespace korvel
