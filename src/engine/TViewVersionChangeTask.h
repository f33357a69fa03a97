// The worker that fetches a version's change log into the temporary folder.
#pragma once

#include <memory>

#include "transfer/TViewVersionChangeFileReport.h"
#include "workers/TWorker.h"

namespace korvel {

// Message 5 (a TViewVersionChangeFileReport, handed over) asks the single-file worker for the
// document; message 23 (its result code) sends the report back to the window with message 23.
// Handlers run on the worker thread.
class TViewVersionChangeTask : public TWorker {
 public:
  TViewVersionChangeTask();

 private:
  void OMDownloadVersionChange(TMessageValue& value);
  void OMDownloadVersionChangeComplete(TMessageValue& value);

  std::unique_ptr<TViewVersionChangeFileReport> m_report;
};

}  // namespace korvel
