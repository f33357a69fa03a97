#include "transfer/TDownloadFileData.h"

namespace korvel {

void TDownloadFileData::SetDownloadCredentials(const TCredentials& credentials) {
  DownloadCredentials.CopyFrom(credentials);
}

}  // namespace korvel
