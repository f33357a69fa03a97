/*
 * Looks up the names of four fixed channels in the channel table and returns them in the order the
 * loop lists them.
 */
#include "app/UnattendedChannels.h"

#include "servers/ChannelTable.h"

namespace korvel {

std::vector<std::string> UnattendedChannels() {
  const auto table = ChannelTable();
  std::vector<std::string> names;
  for (int index : {kChannelInternalRC, kChannelInternalAlpha, kChannelBeta, kChannelRelease}) {
    names.push_back(table[static_cast<std::size_t>(index)].ServerName);
  }
  return names;
}

}  // namespace korvel
