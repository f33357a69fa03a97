// The command line's say in how the client runs: the run mode, the unattended update's three
// arguments, and the mode value a second copy hands to the running one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "startup/TRunMode.h"

namespace korvel {

// Exactly three arguments and none of them empty: the unattended update.
bool IsSilentUpdateArguments(const std::vector<std::string>& arguments);

// The one-argument rule: with exactly one argument its second character decides (S/s silent,
// C/c clear cache, anything else basic); any other number of arguments gives runBasic.
TRunMode OneArgumentRunMode(const std::vector<std::string>& arguments);

// The mode the first copy enters: runSilentUpdate for the three-argument form, otherwise the
// one-argument rule.
TRunMode StartRunMode(const std::vector<std::string>& arguments);

// The value a second copy hands over: the one-argument rule only, so the three-argument form
// asks for the window (0).
std::int64_t HandOverModeValue(const std::vector<std::string>& arguments);

// The unattended update's application, server and installation folder (given a trailing '/').
// Meaningful only when IsSilentUpdateArguments holds; otherwise all fields are empty.
TSilentUpdateConfig SilentUpdateConfigFromArguments(const std::vector<std::string>& arguments);

// The process's arguments 1..argc-1.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv);

}  // namespace korvel
