// Administrator rights on this platform. There is no split token to restart with: an
// application installed where the user cannot write (below /opt, owned by root) is updated by
// the unattended update, run through the elevating command (a build setting, pkexec by
// default). The client itself never runs as root.
#pragma once

#include <functional>
#include <string>

namespace korvel {

class TKorvelApplication;

// Whether the user running the client cannot change folder: it, or a folder or file below it
// (what an update replaces), is not writable for the effective user, or cannot be looked
// through. Links are not followed. False for an empty or missing folder.
bool IsElevationRequiredForFolder(const std::string& folder);
// Whether installing into folder, which may not exist yet, needs administrator rights: an
// existing folder as above, a new one when the user cannot create it in its nearest existing
// parent.
bool IsElevationRequiredToInstallInto(const std::string& folder);
// The same for an application's installation folder; false when it is not installed.
bool IsElevationRequiredFor(const TKorvelApplication& application);

struct TElevatedRun {
  // The run's exit code; -1 when the elevating command could not be started, 128 + the
  // number of a signal that ended it.
  int ExitCode = -1;
  // The last line the run wrote to standard error (its one-line reason), without the line end.
  std::string Reason;
};

// Runs "<elevating command> <this program> --version=version -- name server folder" (the
// unattended update of that version; without --version when version is empty, which installs
// the latest) and waits for it, calling pumpEvents about every 50 ms so the window stays alive.
TElevatedRun RunElevatedUpdate(const std::string& name, const std::string& server,
                               const std::string& folder, const std::string& version,
                               const std::function<void()>& pumpEvents);

}  // namespace korvel
