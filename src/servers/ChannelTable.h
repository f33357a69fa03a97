// The fixed release channels a server can stand for, and servers made from them.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "servers/TKorvelServer.h"

namespace korvel {

inline constexpr char kReleaseChannelName[] = "Connect-Release";
// The client's own application: the only one taken from a release-channel server.
inline constexpr char kClientApplicationName[] = "KORVEL Connect";

// Indexes of the table.
inline constexpr int kChannelInternalRC = 0;
inline constexpr int kChannelInternalAlpha = 1;
inline constexpr int kChannelBeta = 2;
inline constexpr int kChannelBetaExternal = 3;
inline constexpr int kChannelRelease = 4;
inline constexpr int kChannelCount = 5;

struct TChannel {
  std::string ServerName;
  std::string ServerAddress;
};

// The five channels with their addresses, taken from the build settings at the time of the call.
std::array<TChannel, kChannelCount> ChannelTable();

// A server for the channel at index (0..4): no user name or password, its catalogue and backup
// in a subfolder of the per-user data folder named after the channel. Throws std::out_of_range
// for any other index.
std::unique_ptr<TKorvelServer> CreateChannelServer(int index);

// The channel index a silent update names: "Internal-RC", "Internal-Alpha" or "Connect-Beta"
// (compared with SameTextTrimmed); any other name gives the release channel.
int SilentUpdateChannelIndex(const std::string& serverName);

}  // namespace korvel
