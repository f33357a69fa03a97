// The log file each program attaches at start, and the switch for its debug lines.
#pragma once

#include <string>

namespace korvel {

// Runtime flag (or the debug marker) that adds debug lines to the log.
inline constexpr char kDebugUpdater[] = "DEBUGUPDATER";

// "<XDG_STATE_HOME, else ~/.local/state>/Korvel/Connect/<programName>.log"; "" when neither
// XDG_STATE_HOME nor HOME is an absolute path.
std::string ProgramLogPath(const std::string& programName);

// The usage text's line that tells where the program's log is.
std::string ProgramLogUsage(const std::string& programName);

// Attaches the program's log file as the process log target and switches debug logging on when
// DEBUGUPDATER is set (runtime flag or debug marker). Writes the first line: program, version
// and arguments. Call once, before any other thread runs.
void StartProgramLog(const std::string& programName, int argc, const char* const* argv);

// Writes the last line with the exit code and releases the target. Call after every other
// thread has ended.
void EndProgramLog(int exitCode);

}  // namespace korvel
