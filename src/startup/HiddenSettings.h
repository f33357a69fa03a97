// Runtime flags: switches for testing and internal users, set on the command line
// (--NAME[=value]) or by a marker file named NAME in the folder "Toggles" beside the program,
// and the debug trace switched on by a marker file.
#pragma once

#include <string>

#include "common/FormatText.h"

namespace korvel {

inline constexpr char kTranslationOff[] = "TRANSLATION_OFF";
inline constexpr char kAutoRefreshOff[] = "AUTOREFRESH_OFF";
inline constexpr char kDefaultCheckInterval30Sec[] = "DEFAULT_CHECK_INTERVAL_30_SEC";
inline constexpr char kKvlInternalUser[] = "KVL_INTERNALUSER";
inline constexpr char kKvlBetaUser[] = "KVL_BETA_USER";
inline constexpr char kConnectForTesting[] = "CONNECT_FOR_TESTING";

// Asked anew on every call: the command line decides when it has the key (a bare --NAME sets
// the flag, 0/false/no/off/n/f clear it); otherwise whether the marker file exists.
bool IsRuntimeFlagSet(const std::string& name);

// "<program folder>/Toggles/", worked out once from the running program's path.
std::string RuntimeFlagsFolder();
// Points the marker folder elsewhere (tests); an empty text goes back to the program's folder.
void SetRuntimeFlagsFolderForTesting(const std::string& folder);

// Works out the marker folder and reads the start-time flags KVL_INTERNALUSER and KVL_BETA_USER
// once; later calls do nothing. Called early at program start.
void InitRuntimeFlags();
// The start-time values, kept for the whole run (read on first use if InitRuntimeFlags was
// not called).
bool InternalUserAtStart();
bool BetaUserAtStart();
// Forgets the start-time values (tests).
void ResetStartFlagsForTesting();

// The debug marker: "$XDG_RUNTIME_DIR/korvel-debugupdater" when XDG_RUNTIME_DIR is a folder of
// our own with mode 0700, otherwise "<XDG_CONFIG_HOME or ~/.config>/Korvel/debugupdater".
std::string DebugMarkerPath();
// Whether the debug marker exists now (a marker file owned by another user does not count).
bool IsDebugMarkerPresent();
// Shows text in an information box captioned "Debug" while the debug marker is present.
void DebugTrace(const std::string& text);

template <typename... Args>
void DebugTraceFmt(const char* format, const Args&... args) {
  DebugTrace(FormatText(format, args...));
}

}  // namespace korvel
