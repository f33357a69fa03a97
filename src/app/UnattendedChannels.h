// The channels an unattended update can name.
#pragma once

#include <string>
#include <vector>

namespace korvel {

// The channels the unattended update can take an application from, in table order; any other
// name is a mistake its caller must hear of, not a quiet fall-back to the release channel.
std::vector<std::string> UnattendedChannels();

}  // namespace korvel
