// Request and result of a validation: the installation's files sorted into three lists.
#pragma once

#include <memory>
#include <vector>

#include "catalogue/TFileCheck.h"
#include "transfer/TTaskReport.h"

namespace korvel {

class TValidationReport : public TTaskReport {
 public:
  // The version whose validity list is checked against the installation.
  std::string Version;
  std::vector<std::unique_ptr<TFileCheck>> MissingFileList;
  std::vector<std::unique_ptr<TFileCheck>> FoundFileList;
  std::vector<std::unique_ptr<TFileCheck>> WrongFileList;
};

}  // namespace korvel
