/*
 * Sets the switch for debug lines, attaches a file target to the process log and writes the
 * opening lines; at the end it writes the exit code and releases the target. With no usable state
 * folder nothing is attached and the debug switch stays as it was.
 */
#include "startup/ProgramLog.h"

#include <unistd.h>

#include <memory>

#include "common/KvlLogging.h"
#include "common/ProgramInfo.h"
#include "common/TFileLogTarget.h"
#include "platform/KnownFolders.h"
#include "startup/HiddenSettings.h"

namespace korvel {

std::string ProgramLogPath(const std::string& programName) {
  const std::string root = UserStateRoot();
  return root.empty() ? std::string() : root + "Korvel/Connect/" + programName + ".log";
}

std::string ProgramLogUsage(const std::string& programName) {
  return "Log: $XDG_STATE_HOME/Korvel/Connect/" + programName + ".log (XDG_STATE_HOME defaults to ~/.local/state)\n";
}

void StartProgramLog(const std::string& programName, int argc, const char* const* argv) {
  const std::string path = ProgramLogPath(programName);
  if (path.empty()) return;
  DebugLogging.store(IsRuntimeFlagSet(kDebugUpdater) || IsDebugMarkerPresent());
  AttachLogTarget(std::make_unique<TFileLogTarget>(path));
  std::string arguments;
  // Quotes keep an argument with spaces in one piece: -s and my app are logged as with: "-s" "my
  // app", while an argc of 1 gives with no arguments.
  for (int index = 1; index < argc; ++index) arguments += std::string(" \"") + argv[index] + "\"";
  LogInfoFmt("%s %s started (pid %d, debug lines %s) with%s", programName, ProductVersion(),
             static_cast<int>(::getpid()), std::string(DebugLogging.load() ? "on" : "off"),
             arguments.empty() ? std::string(" no arguments") : ":" + arguments);
  LogDebugFmt("Runtime flags folder %s; debug marker %s", RuntimeFlagsFolder(), DebugMarkerPath());
}

void EndProgramLog(int exitCode) {
  LogInfoFmt("Ended with exit code %d", exitCode);
  ReleaseLogTarget();
}

}  // namespace korvel
