// Routes every message a monitored worker sends to the main window to its handler, and turns a
// worker that died into the failed result of its operation. Interface thread only.
#pragma once

#include "workers/TTaskControl.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TMainController;

class TMessageDispatch {
 public:
  explicit TMessageDispatch(TMainController& controller);

  // Handles messages 6, 7, 16, 21, 22, 23, 27 and kMsgWorkerEnded; ignores other numbers. A
  // payload of the wrong kind throws TMessageValueError; the payload is freed in every case.
  void OmniEventMonitorTaskMessage(TTaskControl& task, TOmniMessage& message);

 private:
  void WorkerEnded(TTaskControl& task);

  TMainController& m_controller;
};

}  // namespace korvel
