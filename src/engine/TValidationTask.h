// The worker that checks an installation against its version's validity list.
#pragma once

#include <memory>
#include <string>

#include "transfer/TValidationReport.h"
#include "workers/TWorker.h"

namespace korvel {

// Message 14 (a TValidationReport, handed over) asks the single-file worker for the list;
// message 15 (its result code) hashes every listed file, on all cores, and sends the report
// back with message 16, its rows in list order. Handlers run on the worker thread.
class TValidationTask : public TWorker {
 public:
  TValidationTask();

 private:
  void OMCheckValidity(TMessageValue& value);
  void OMDownloadXMLComplete(TMessageValue& value);
  void CheckFiles();
  void SendProgress(int step, int maxStep, const std::string& text);

  std::unique_ptr<TValidationReport> m_report;
  std::string m_listPath;
};

}  // namespace korvel
