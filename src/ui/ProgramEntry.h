// The KorvelUpdater program from process start to its exit code.
#pragma once

#include <cstdint>

namespace korvel {

// Lock and socket names every copy of the client agrees on.
inline constexpr char kSingleInstanceLockName[] = "Korvel__5a22b_Mutex";
inline constexpr char kRunningLockName[] = "KorvelUpdater.exe";
inline constexpr char kHandOverChannelName[] = "Korvel__Updater_01";

// The exit code of a command line that breaks the argument rule.
inline constexpr int kUsageExitCode = 2;

class TMainController;

// Hands a second copy's request to the controller. A value it refuses ends in an error box;
// the running copy keeps its state.
void DeliverHandOver(TMainController& controller, std::int64_t modeValue, bool startupComplete);

// Runs the client: arguments that break the rule print a short usage on standard error and
// return kUsageExitCode before anything else happens; a second copy hands its request to the
// running one and returns at once, 0, or 1 with one line on standard error when it was asked for an
// unattended update; the first copy runs until its mode ends it and returns the controller's exit
// code (1 when an interactive mode has no display to run on).
int RunKorvelUpdater(int argc, char** argv);

// Whether a graphical display can be reached: DISPLAY or WAYLAND_DISPLAY set, or a platform
// chosen explicitly through QT_QPA_PLATFORM.
bool HasDisplay();

}  // namespace korvel
