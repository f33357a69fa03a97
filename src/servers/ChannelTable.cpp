/*
 * Builds the channel list afresh from the build settings on each call and turns one row of it into
 * a server. The order of the rows must match the kChannel constants, because the factory and the
 * silent-update lookup both index the table with them. A name is matched to an index first, and
 * that index then gives the server.
 */
#include "servers/ChannelTable.h"

#include <stdexcept>

#include "common/BuildSettings.h"
#include "config/Folders.h"
#include "config/TextCompare.h"

namespace korvel {

std::array<TChannel, kChannelCount> ChannelTable() {
  const std::string defaultServer = DefaultServerUrl();
  return {{
      {"Internal-RC", defaultServer},
      {"Internal-Alpha", defaultServer},
      {"Connect-Beta", BetaSharePath()},
      {"Connect-Beta-External", defaultServer + "Beta/"},
      {kReleaseChannelName, defaultServer},
  }};
}

std::unique_ptr<TKorvelServer> CreateChannelServer(int index) {
  if (index < 0 || index >= kChannelCount) {
    throw std::out_of_range("Unknown release channel index");
  }
  const TChannel channel = ChannelTable()[static_cast<std::size_t>(index)];
  auto server = std::make_unique<TKorvelServer>();
  server->Credentials.ServerName = channel.ServerName;
  server->Credentials.ServerAddress = channel.ServerAddress;
  // The subfolder keeps this catalogue apart from the default server's, which has the same file
  // name directly in the data folder.
  const std::string folder = GetUserDataFolder() + channel.ServerName + "/";
  server->SetAppXml(folder + "KorvelApps.xml");
  server->SetAppXmlBackup(folder + "KorvelBckpApps.xml");
  return server;
}

int SilentUpdateChannelIndex(const std::string& serverName) {
  const auto table = ChannelTable();
  // "Connect-Beta-External" is not among the names tried, so it gives the release channel, index
  // 4.
  for (int index : {kChannelInternalRC, kChannelInternalAlpha, kChannelBeta}) {
    if (SameTextTrimmed(serverName, table[static_cast<std::size_t>(index)].ServerName)) {
      return index;
    }
  }
  return kChannelRelease;
}

}  // namespace korvel
