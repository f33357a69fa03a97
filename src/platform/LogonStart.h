// Starting the client when the user logs on, through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<executable file name>.desktop) whose command is "<path> -s".
#pragma once

#include <string>

namespace korvel {

// Writes (atomically) or removes the autostart entry for the executable. The path is quoted in
// the Exec line as desktop entries require when it holds blanks or reserved characters.
// Returns false when the entry could not be written or removed.
bool ApplyRunAtLogon(bool enabled, const std::string& executablePath);
// True when the autostart entry exists, is not hidden and starts exactly this executable
// with "-s".
bool IsRunAtLogonEnabled(const std::string& executablePath);
// The path of the autostart entry for the executable ("" when no configuration folder is known).
std::string AutostartEntryPath(const std::string& executablePath);

}  // namespace korvel
