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

  // The figures of the step under way, for reports that count bytes; a report without them
  // (FileCount 0 and TotalBytes 0) shows its text alone.
  std::int32_t FileNumber = 0;  // the file being worked on, from 1
  std::int32_t FileCount = 0;
  std::uint64_t DoneBytes = 0;  // of the step, never less than in an earlier report of it
  std::uint64_t TotalBytes = 0;
  std::uint64_t BytesPerSecond = 0;  // 0 while too little time has passed to tell
  std::int64_t SecondsLeft = -1;     // -1 while unknown

  TProgressReport() = default;
  TProgressReport(std::int32_t step, std::int32_t maxStep, std::string setupName, std::string appName)
      : Step(step), MaxStep(maxStep), SetupName(std::move(setupName)), AppName(std::move(appName)) {}
};

}  // namespace korvel
