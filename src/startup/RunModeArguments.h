// The command line's say in how the client runs: the run mode, the unattended update's three
// arguments and options, usage errors, and the mode value a second copy hands to the running one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "startup/TRunMode.h"

namespace korvel {

// The command line read by the rule: options (--NAME[=VALUE]) count wherever they stand and
// are never positional values; after a bare "--" every argument is positional. Exactly three
// positional arguments are the unattended update; one argument (positional or starting with a
// single "-") picks the mode by its second character; none opens the window. Anything else is
// a usage error.
struct TCommandLine {
  TRunMode Mode = runBasic;
  // Why the arguments break the rule (one line, English); empty when they keep it.
  std::string UsageError;
  // The unattended update's fields; filled only in runSilentUpdate.
  TSilentUpdateConfig Silent;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The unattended update with arguments that keep the rule.
bool IsSilentUpdateArguments(const std::vector<std::string>& arguments);

// The mode the first copy enters (runBasic for arguments that break the rule).
TRunMode StartRunMode(const std::vector<std::string>& arguments);

// The value a second copy hands over: the mode it would enter, except that the unattended
// update asks for the window (0), as it never runs in another copy.
std::int64_t HandOverModeValue(const std::vector<std::string>& arguments);

// The unattended update's application, server, installation folder (absolute, with a trailing
// '/') and options. Meaningful only when IsSilentUpdateArguments holds; otherwise all fields
// are empty.
TSilentUpdateConfig SilentUpdateConfigFromArguments(const std::vector<std::string>& arguments);

// The short usage text a usage error prints on standard error before exit code 2.
std::string ShortUsage(const std::string& programName);

// The process's arguments 1..argc-1.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv);

}  // namespace korvel
