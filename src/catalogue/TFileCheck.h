// One row of a validation result.
#pragma once

#include <string>

namespace korvel {

class TFileCheck {
 public:
  std::string FileName;       // as listed
  std::string LocalFilePath;  // full local path examined
  std::string ExpectedMD5;    // from the validity list
  std::string FoundMD5;       // computed; empty when the file is missing

  // Copies every field.
  void CopyFrom(const TFileCheck& source);
};

}  // namespace korvel
