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

// How much an unattended update tells on standard error besides its failure.
enum class TUnattendedTalk : std::uint8_t {
  Normal,   // the failure, and what a finished run changed
  Quiet,    // errors only
  Verbose,  // a line per phase and per percent (a bar on a terminal)
};

// The three command-line arguments of an unattended update, and the options a script gives it.
struct TSilentUpdateConfig {
  std::string ApplicationName;
  std::string ServerName;
  std::string UpdateLocation;  // installation folder, with a trailing separator
  // The version to install; empty for the latest the channel offers.
  std::string Version;
  // One JSON object with the outcome on standard output at the end.
  bool Json = false;
  // Fetch and check what the update needs, tell what it would change, change nothing.
  bool DryRun = false;
  TUnattendedTalk Talk = TUnattendedTalk::Normal;
  // Wait for a running copy instead of failing at once.
  bool Wait = false;
  // How long to wait at most; negative for no limit.
  int WaitSeconds = -1;
};

}  // namespace korvel
