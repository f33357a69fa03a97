#include "catalogue/TFileCheck.h"

namespace korvel {

void TFileCheck::CopyFrom(const TFileCheck& source) {
  FileName = source.FileName;
  LocalFilePath = source.LocalFilePath;
  ExpectedMD5 = source.ExpectedMD5;
  FoundMD5 = source.FoundMD5;
}

}  // namespace korvel
