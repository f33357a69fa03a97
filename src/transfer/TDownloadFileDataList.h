// A batch of files to download (catalogues and feeds); owns its entries.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transfer/TDownloadFileData.h"
#include "workers/TaskPayload.h"

namespace korvel {

class TDownloadFileDataList : public TaskPayload {
 public:
  std::vector<std::unique_ptr<TDownloadFileData>> Items;
  // Number of the answer message.
  std::int32_t RetMsgID = 0;
};

}  // namespace korvel
