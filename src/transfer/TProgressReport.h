// A progress step for an application's frame.
#pragma once

#include <cstdint>
#include <string>

#include "workers/TaskPayload.h"

namespace korvel {

class TProgressReport : public TaskPayload {
 public:
  std::int32_t Step = 0;
  std::int32_t MaxStep = 0;
  std::string SetupName;  // text shown above the progress bar
  std::string AppName;    // whose frame

  TProgressReport() = default;
  TProgressReport(std::int32_t step, std::int32_t maxStep, std::string setupName, std::string appName)
      : Step(step), MaxStep(maxStep), SetupName(std::move(setupName)), AppName(std::move(appName)) {}
};

}  // namespace korvel
