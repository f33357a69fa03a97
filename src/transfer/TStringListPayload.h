// A plain list of strings as a message value (the self-update hand-over: swapper program, file to
// replace, new file).
#pragma once

#include <string>
#include <vector>

#include "workers/TaskPayload.h"

namespace korvel {

class TStringListPayload : public TaskPayload {
 public:
  std::vector<std::string> Strings;
};

}  // namespace korvel
