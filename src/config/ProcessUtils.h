// Process-level helpers: the private temporary folder, administrator rights, and running a
// program to its end.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvel {

// The user's private temporary folder (created mode 0700 and checked to be ours), with a
// trailing '/'; empty when no safe folder can be had.
std::string GetTempFolder();

// This platform has no split administrator token: a process never needs to restart with
// other rights, so both are always false.
bool IsElevationRequired();
bool IsUacShieldNeeded();

// Starts program directly (no shell, no search of PATH) with arguments, waits until it ends and
// returns its exit code (128 + signal number when a signal ended it), or -1 when it could not be
// started. While waiting, pumpEvents (when given) is called about every 50 ms on the calling
// thread so the interface keeps running; expect re-entrant events in that time.
int RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const std::function<void()>& pumpEvents = {});

}  // namespace korvel
